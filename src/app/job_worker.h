// The thread a face runs its job on, owned by the face: one job at a time,
// joined before the next starts and before the owner goes, never detached
// (docs/threads.md).
#ifndef TREP_APP_JOB_WORKER_H_
#define TREP_APP_JOB_WORKER_H_

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>
#include <utility>

namespace trep {

class JobWorker {
 public:
  JobWorker() = default;
  JobWorker(const JobWorker&) = delete;
  JobWorker& operator=(const JobWorker&) = delete;
  // Waits for the work: the thread never outlives what it was given.
  ~JobWorker() { join(); }

  // Runs `work` on a thread of its own. A previous work that has returned
  // is joined first. REQUIRES: none runs (!running()).
  void start(std::function<void()> work) {
    join();
    returned_ = false;
    thread_ = std::thread([this, work = std::move(work)] {
      work();
      returned_ = true;  // the work's last act: its files are closed
    });
  }

  // A work was started and has not yet returned.
  bool running() const { return thread_.joinable() && !returned_; }
  // A work was started and has returned; join() then does not wait.
  bool returned() const { return thread_.joinable() && returned_; }

  // Waits until the work has returned (at once when there is none).
  void join() {
    if (thread_.joinable()) thread_.join();
  }

  // Waits at most `ms` milliseconds, in steps of `stepMs` through `sleep`
  // (the caller's clock, so a test counts steps instead of time). True when
  // the work returned and was joined; false when it still runs.
  bool joinWithin(uint32_t ms, uint32_t stepMs, const std::function<void(uint32_t)>& sleep) {
    for (uint32_t waited = 0; running() && waited < ms; waited += stepMs) sleep(stepMs);
    if (running()) return false;
    join();
    return true;
  }

 private:
  std::thread thread_;
  std::atomic<bool> returned_{false};
};

}  // namespace trep

#endif  // TREP_APP_JOB_WORKER_H_
