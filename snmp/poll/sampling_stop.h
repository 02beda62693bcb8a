// SamplingStop: tells a sampling thread to stop. Raising it ends a pause at once and makes its
// descriptor readable, so a thread blocked waiting for an agent's answer wakes too. A nudge ends
// the next pause only (the one under way, or the next one to begin), leaving an exchange be.
// Threads: Raise, Nudge, raised and fd from any thread; WaitFor and TakeNudge from the sampling
// thread.
#pragma once

#include <atomic>
#include <chrono>

#include "threads/mutex.h"

namespace qiraoid {

class SamplingStop {
 public:
  SamplingStop();  // throws std::system_error when no descriptor can be had
  ~SamplingStop();
  SamplingStop(const SamplingStop&) = delete;
  SamplingStop& operator=(const SamplingStop&) = delete;

  void Raise() EXCLUDES(mutex_);
  bool raised() const { return raised_.load(); }
  // Nudges given before a pause ends make one.
  void Nudge() EXCLUDES(mutex_);
  // Whether a nudge is waiting, which it takes.
  bool TakeNudge() EXCLUDES(mutex_);
  // Pauses for the given time, until nudged (taking the nudge) or until raised; true when raised.
  bool WaitFor(std::chrono::milliseconds pause) EXCLUDES(mutex_);
  int fd() const { return fd_; }

 private:
  // Raised under the lock, so that a wait never misses it between its check and its sleep; read
  // without it by raised().
  std::atomic<bool> raised_{false};
  Mutex mutex_;
  bool nudged_ GUARDED_BY(mutex_) = false;
  CondVar wake_;
  int fd_;
};

}  // namespace qiraoid
