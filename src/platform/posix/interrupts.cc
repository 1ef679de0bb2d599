#include "platform/posix/interrupts.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "platform/thread_annotations.h"

namespace trep {
namespace interrupts {
namespace {

// Sent by unwatch() to the watching thread alone, which blocks it from its
// start: it wakes the thread's wait to end it.
constexpr int kWakeWatcher = SIGUSR1;

std::atomic<int> gSignal{0};            // the first signal that came
Mutex gStopMutex;                       // held while the stop runs
std::function<void()> gStop GUARDED_BY(gStopMutex);
bool gDuringJob GUARDED_BY(gStopMutex) = false;
int gWake[2] = {-1, -1};
std::atomic<bool> gUnwatching{false};

// The watching thread, started by watch() and joined by unwatch(). Never
// destroyed: a program that ends without unwatch() (exit) leaves it
// waiting, and a std::thread still joinable at exit would end it instead.
std::thread& watcher() {
  static std::thread* thread = new std::thread;
  return *thread;
}

sigset_t watchedSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  return set;
}

// Ends the process by `sig` with its default action, from whichever thread
// calls it.
[[noreturn]] void endBy(int sig) {
  signal(sig, SIG_DFL);
  sigset_t one;
  sigemptyset(&one);
  sigaddset(&one, sig);
  pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
  raise(sig);
  _exit(128 + sig);  // not reached: the default action of all three ends the process
}

void takeSignals() {
  sigset_t set = watchedSignals();
  sigaddset(&set, kWakeWatcher);
  for (;;) {
    int sig = 0;
    if (sigwait(&set, &sig) != 0) continue;
    if (sig == kWakeWatcher) {
      if (gUnwatching) return;
      endBy(sig);  // one from outside: what it would have done unwatched
    }
    if (gSignal.exchange(sig) != 0) endBy(sig);  // a second one: at once
    {
      MutexLock lock(&gStopMutex);
      if (!gDuringJob) endBy(sig);  // nothing to clean up
      gStop();
    }
    ssize_t ignored = write(gWake[1], "x", 1);
    (void)ignored;
  }
}

}  // namespace

void watch() {
  if (watcher().joinable()) return;
  const sigset_t set = watchedSignals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  if (gWake[0] < 0 && pipe(gWake) != 0) gWake[0] = gWake[1] = -1;
  // The watcher is born with the wake signal blocked: it can never take
  // the default action there, however soon unwatch() sends it.
  sigset_t wake, before;
  sigemptyset(&wake);
  sigaddset(&wake, kWakeWatcher);
  pthread_sigmask(SIG_BLOCK, &wake, &before);
  gUnwatching = false;
  watcher() = std::thread(takeSignals);
  if (!sigismember(&before, kWakeWatcher)) pthread_sigmask(SIG_UNBLOCK, &wake, nullptr);
}

void unwatch() {
  std::thread& thread = watcher();
  if (!thread.joinable()) return;
  gUnwatching = true;
  pthread_kill(thread.native_handle(), kWakeWatcher);
  thread.join();
  // The three take their default action again: one that came meanwhile
  // ends the program now, as one outside a job always does.
  const sigset_t set = watchedSignals();
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

void duringJob(std::function<void()> stop) {
  {
    MutexLock lock(&gStopMutex);
    gStop = std::move(stop);
    gDuringJob = true;
  }
  // A signal the watching thread saw before this had nothing to stop and
  // ended the process; one it sees from now on stops the job.
  if (int sig = gSignal.load()) endBy(sig);
}

void jobOver() {
  {
    // Waits for a stop that is running: what it refers to may go once
    // this returns.
    MutexLock lock(&gStopMutex);
    gDuringJob = false;
    gStop = nullptr;
  }
  if (int sig = gSignal.load()) endBy(sig);
}

int wakeFd() { return gWake[0]; }

}  // namespace interrupts
}  // namespace trep
