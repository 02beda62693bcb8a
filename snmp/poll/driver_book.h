// DriverBook: a device's DriverFigures as they grow, with one place for each figure to count.
// The sampling thread counts the passes, a notification listener the notifications; any thread may copy the figures or
// set the watcher.
#pragma once

#include <chrono>
#include <ctime>
#include <optional>
#include <string>

#include "snmp/poll/driver_figures.h"
#include "threads/mutex.h"

namespace qiraoid {

class DriverBook {
 public:
  void BeginPass() EXCLUDES(mutex_);
  // Once the pass has what it needs to try its agent: it counts in `passes` when it ends.
  void CountStartedPass() EXCLUDES(mutex_);
  void CountRequest() EXCLUDES(mutex_);
  void CountRetransmissions(uint64_t count) EXCLUDES(mutex_);
  void CountSilence() EXCLUDES(mutex_);
  void CountBulkGiveUp() EXCLUDES(mutex_);
  // The bulk size the pass leaves for the next one.
  void SetBulkRepetitions(uint64_t repetitions) EXCLUDES(mutex_);
  // The pass's figures become the last pass's.
  void EndPass(std::chrono::steady_clock::duration took) EXCLUDES(mutex_);
  // The agent's state after a pass or an exchange: answering without a cause, failing with one;
  // `now` (calendar) becomes the state's start when it differs from the last one told.
  void SetAgent(const std::optional<std::string>& cause, std::time_t now) EXCLUDES(mutex_);
  // The bulk shape is given up until then (calendar); 0 once a bulk pass completes.
  void SetBulkRestUntil(std::time_t until) EXCLUDES(mutex_);

  void SetListening(bool listening, bool open) EXCLUDES(mutex_);
  void CountNotifiedPass() EXCLUDES(mutex_);
  void CountDroppedNotification(NotificationDrop cause) EXCLUDES(mutex_);

  DriverFigures Copy() const EXCLUDES(mutex_);
  void Watch(DriverWatcher* watcher) EXCLUDES(mutex_);
  // Tells the watcher, if any, under the book's lock: once Watch(nullptr) returns, the watcher is
  // no longer called.
  void Tell(const AgentChange& change) const EXCLUDES(mutex_);

 private:
  template <typename Count>
  void Add(Count count) EXCLUDES(mutex_);

  mutable Mutex mutex_;
  DriverFigures figures_ GUARDED_BY(mutex_);
  PassFigures pass_ GUARDED_BY(mutex_);  // the pass under way
  DriverWatcher* watcher_ GUARDED_BY(mutex_) = nullptr;
};

}  // namespace qiraoid
