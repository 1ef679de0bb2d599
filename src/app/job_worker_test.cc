#include "app/job_worker.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

#include <gtest/gtest.h>

namespace trep {
namespace {

// A work that returns only when the test lets it.
struct Gate {
  std::mutex mutex;
  std::condition_variable opened;
  bool open = false;
  void wait() {
    std::unique_lock<std::mutex> lock(mutex);
    opened.wait(lock, [this] { return open; });
  }
  void release() {
    std::lock_guard<std::mutex> lock(mutex);
    open = true;
    opened.notify_all();
  }
};

TEST(JobWorkerTest, NothingStartedIsNeitherRunningNorReturned) {
  JobWorker worker;
  EXPECT_FALSE(worker.running());
  EXPECT_FALSE(worker.returned());
  int sleeps = 0;
  EXPECT_TRUE(worker.joinWithin(30000, 50, [&](uint32_t) { ++sleeps; }));
  EXPECT_EQ(sleeps, 0);
}

TEST(JobWorkerTest, RunningUntilTheWorkReturnsThenJoined) {
  Gate gate;
  JobWorker worker;
  std::atomic<int> ran{0};
  worker.start([&] {
    gate.wait();
    ++ran;
  });
  EXPECT_TRUE(worker.running());
  EXPECT_FALSE(worker.returned());
  gate.release();
  worker.join();
  EXPECT_EQ(ran, 1);
  EXPECT_FALSE(worker.running());
  EXPECT_FALSE(worker.returned());  // joined: nothing is held any more
}

// The window's quit path: a job that does not stop within the wait is
// reported, not left behind; the wait is counted in the caller's steps.
TEST(JobWorkerTest, AWaitThatEndsBeforeTheWorkSaysSoAndKeepsTheThread) {
  Gate gate;
  JobWorker worker;
  worker.start([&] { gate.wait(); });
  int sleeps = 0;
  EXPECT_FALSE(worker.joinWithin(30000, 50, [&](uint32_t ms) {
    EXPECT_EQ(ms, 50u);
    ++sleeps;
  }));
  EXPECT_EQ(sleeps, 600);
  EXPECT_TRUE(worker.running());
  gate.release();
  worker.join();
  EXPECT_FALSE(worker.running());
}

// A work that returns during the wait is joined then, and the wait stops.
TEST(JobWorkerTest, AWaitEndsOnceTheWorkHasReturned) {
  Gate gate;
  JobWorker worker;
  std::atomic<bool> finished{false};
  worker.start([&] {
    gate.wait();
    finished = true;
  });
  int sleeps = 0;
  EXPECT_TRUE(worker.joinWithin(30000, 50, [&](uint32_t) {
    if (++sleeps == 3) {
      gate.release();
      while (!worker.returned()) std::this_thread::yield();
    }
  }));
  EXPECT_EQ(sleeps, 3);
  EXPECT_TRUE(finished);
  EXPECT_FALSE(worker.running());
}

// The owner's end waits for the work: what the work uses outlives it.
TEST(JobWorkerTest, TheOwnersEndJoinsTheWork) {
  Gate gate;
  std::atomic<int> ran{0};
  {
    JobWorker worker;
    worker.start([&] {
      gate.wait();
      ++ran;
    });
    gate.release();
  }
  EXPECT_EQ(ran, 1);
}

// A second job joins the first, which had returned, and runs on its own.
TEST(JobWorkerTest, ANewJobJoinsTheReturnedOne) {
  JobWorker worker;
  std::atomic<int> ran{0};
  worker.start([&] { ++ran; });
  while (!worker.returned()) std::this_thread::yield();
  worker.start([&] { ran += 10; });
  worker.join();
  EXPECT_EQ(ran, 11);
}

}  // namespace
}  // namespace trep
