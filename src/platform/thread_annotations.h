// A mutex whose use the compiler checks: members a lock guards are marked
// GUARDED_BY(that lock), functions that expect it held REQUIRES(it), and
// Clang's -Wthread-safety (the build option TREP_THREAD_SAFETY) refuses an
// access without the lock. Other compilers read the marks as nothing.
// Which thread owns what, and how each one ends: docs/threads.md.
#ifndef TREP_PLATFORM_THREAD_ANNOTATIONS_H_
#define TREP_PLATFORM_THREAD_ANNOTATIONS_H_

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#if defined(__clang__)
#define TREP_THREAD_ATTRIBUTE(x) __attribute__((x))
#else
#define TREP_THREAD_ATTRIBUTE(x)
#endif

#define CAPABILITY(x) TREP_THREAD_ATTRIBUTE(capability(x))
#define SCOPED_CAPABILITY TREP_THREAD_ATTRIBUTE(scoped_lockable)
#define GUARDED_BY(x) TREP_THREAD_ATTRIBUTE(guarded_by(x))
#define PT_GUARDED_BY(x) TREP_THREAD_ATTRIBUTE(pt_guarded_by(x))
#define REQUIRES(...) TREP_THREAD_ATTRIBUTE(requires_capability(__VA_ARGS__))
#define EXCLUDES(...) TREP_THREAD_ATTRIBUTE(locks_excluded(__VA_ARGS__))
#define ACQUIRE(...) TREP_THREAD_ATTRIBUTE(acquire_capability(__VA_ARGS__))
#define RELEASE(...) TREP_THREAD_ATTRIBUTE(release_capability(__VA_ARGS__))
#define ASSERT_CAPABILITY(x) TREP_THREAD_ATTRIBUTE(assert_capability(x))
#define NO_THREAD_SAFETY_ANALYSIS TREP_THREAD_ATTRIBUTE(no_thread_safety_analysis)

namespace trep {

// std::mutex with the capability the analysis tracks.
class CAPABILITY("mutex") Mutex {
 public:
  Mutex() = default;
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  void lock() ACQUIRE() { mutex_.lock(); }
  void unlock() RELEASE() { mutex_.unlock(); }
  // Tells the analysis that the calling thread holds the mutex further up
  // its own stack (a call that re-enters); checks nothing at run time.
  void assertHeld() const ASSERT_CAPABILITY(this) {}

 private:
  friend class CondVar;
  std::mutex mutex_;
};

// Holds a Mutex from its making to the end of its scope.
class SCOPED_CAPABILITY MutexLock {
 public:
  explicit MutexLock(Mutex* mutex) ACQUIRE(mutex) : mutex_(mutex) { mutex_->lock(); }
  ~MutexLock() RELEASE() { mutex_->unlock(); }
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;

 private:
  Mutex* mutex_;
};

// A condition variable over a Mutex the caller holds: a wait gives the
// mutex up meanwhile and holds it again when it returns, so for the
// analysis the mutex stays held throughout.
class CondVar {
 public:
  void wait(Mutex* mutex) REQUIRES(mutex) {
    std::unique_lock<std::mutex> lock(mutex->mutex_, std::adopt_lock);
    changed_.wait(lock);
    lock.release();
  }
  // Returns after `ms` milliseconds at the latest, woken or not.
  void waitFor(Mutex* mutex, uint32_t ms) REQUIRES(mutex) {
    std::unique_lock<std::mutex> lock(mutex->mutex_, std::adopt_lock);
    changed_.wait_for(lock, std::chrono::milliseconds(ms));
    lock.release();
  }
  void notifyOne() { changed_.notify_one(); }
  void notifyAll() { changed_.notify_all(); }

 private:
  std::condition_variable changed_;
};

}  // namespace trep

#endif  // TREP_PLATFORM_THREAD_ANNOTATIONS_H_
