/*
 * Keeps a device's figures behind one mutex, so a copy is consistent while a pass is counting.
 * BeginPass clears the running pass's share, the counts then go to both the totals and that share,
 * and EndPass publishes the share as the last pass's. Agent state, bulk rest and notification
 * figures skip the share and show in the next copy.
 */
#include "snmp/poll/driver_book.h"

namespace qiraoid {

template <typename Count>
void DriverBook::Add(Count count) {
  MutexLock guard(&mutex_);
  count(figures_.totals);
  count(pass_);
}

void DriverBook::BeginPass() {
  MutexLock guard(&mutex_);
  pass_ = PassFigures();
}

void DriverBook::CountStartedPass() {
  MutexLock guard(&mutex_);
  ++figures_.passes_started;
}

void DriverBook::CountRequest() {
  Add([](PassFigures& figures) { ++figures.requests; });
}

void DriverBook::CountRetransmissions(uint64_t count) {
  Add([count](PassFigures& figures) { figures.retransmissions += count; });
}

void DriverBook::CountSilence() {
  Add([](PassFigures& figures) { ++figures.silences; });
}

void DriverBook::CountBulkGiveUp() {
  Add([](PassFigures& figures) { ++figures.bulk_give_ups; });
}

void DriverBook::SetBulkRepetitions(uint64_t repetitions) {
  // Assigned, not added: the totals hold the latest size too, never a sum.
  Add([repetitions](PassFigures& figures) { figures.bulk_repetitions = repetitions; });
}

void DriverBook::EndPass(std::chrono::steady_clock::duration took) {
  const double seconds = std::chrono::duration<double>(took).count();
  MutexLock guard(&mutex_);
  ++figures_.passes;
  pass_.seconds = seconds;
  // Passes of 1.5 s and 2 s leave 3.5 in the totals and 2 in last_pass.
  figures_.totals.seconds += seconds;
  figures_.last_pass = pass_;
}

void DriverBook::SetAgent(const std::optional<std::string>& cause, std::time_t now) {
  const AgentState state = cause ? AgentState::kFailing : AgentState::kAnswering;
  MutexLock guard(&mutex_);
  // Compared before the state is overwritten; a new cause while still failing keeps the old start.
  if (state != figures_.agent) figures_.agent_since = now;
  figures_.agent = state;
  figures_.cause = cause.value_or("");
}

void DriverBook::SetBulkRestUntil(std::time_t until) {
  MutexLock guard(&mutex_);
  figures_.bulk_rest_until = until;
}

void DriverBook::SetListening(bool listening, bool open) {
  MutexLock guard(&mutex_);
  figures_.notifications.listening = listening;
  figures_.notifications.open = open;
}

void DriverBook::CountNotifiedPass() {
  MutexLock guard(&mutex_);
  ++figures_.notifications.passes;
}

void DriverBook::CountDroppedNotification(NotificationDrop cause) {
  MutexLock guard(&mutex_);
  ++figures_.notifications.dropped[static_cast<int>(cause)];
}

DriverFigures DriverBook::Copy() const {
  MutexLock guard(&mutex_);
  return figures_;
}

void DriverBook::Watch(DriverWatcher* watcher) {
  MutexLock guard(&mutex_);
  watcher_ = watcher;
}

void DriverBook::Tell(const AgentChange& change) const {
  MutexLock guard(&mutex_);
  // The callback runs with the lock held, so a slow watcher delays other threads' counts and
  // copies.
  if (watcher_ != nullptr) watcher_->OnAgentChange(change);
}

}  // namespace qiraoid
