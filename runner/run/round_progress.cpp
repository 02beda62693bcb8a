/*
 * Keeps a round count and a silence deadline for each device under one mutex, and lets the waiting
 * host sleep until there is something to act on. Calls from other threads change the state and
 * signal changed_; Wait then looks at everything afresh under the lock, so a wake-up that brings
 * nothing just leads to another wait. A device silent past its deadline is reported once, and its
 * next round queues the matching answer.
 */
#include "runner/run/round_progress.h"

#include <utility>

namespace qiraoid {

RoundProgress::RoundProgress(const std::vector<uint32_t>& devices, std::optional<int> goal,
                             std::optional<Clock::duration> stall_limit, Now now)
    : now_(std::move(now)), goal_(goal), stall_limit_(stall_limit) {
  const Clock::time_point start = now_();
  for (const uint32_t device : devices) {
    devices_[device].last = start;
    devices_[device].deadline = stall_limit_ ? start + *stall_limit_ : Clock::time_point::max();
  }
}

void RoundProgress::RestartClock() {
  MutexLock guard(&mutex_);
  if (!stall_limit_) return;
  const Clock::time_point now = now_();
  for (auto& [device, rounds] : devices_) {
    rounds.last = now;
    rounds.deadline = now + *stall_limit_;
    rounds.silent = false;
  }
}

int RoundProgress::CountRound(uint32_t device) {
  MutexLock guard(&mutex_);
  DeviceRounds& rounds = devices_[device];
  ++rounds.count;
  const Clock::time_point now = now_();
  if (rounds.silent) {
    rounds.silent = false;
    // Queued because Wait may be busy elsewhere; the silence is measured from the previous round,
    // so this must come before last is overwritten.
    answering_.push_back({Outcome::kAnswering, 0, device, rounds.count, now - rounds.last});
  }
  rounds.last = now;
  if (stall_limit_) rounds.deadline = now + *stall_limit_;
  changed_.NotifyAll();
  // With a goal of 3, the third round returns 3 and the fourth returns 0, though the count itself
  // goes on to 4.
  return goal_ && rounds.count > *goal_ ? 0 : rounds.count;
}

bool RoundProgress::Counting(uint32_t device) const {
  MutexLock guard(&mutex_);
  const auto found = devices_.find(device);
  // The goal round itself still counts, so what a device reports after publishing it is not
  // dropped.
  return !goal_ || found == devices_.end() || found->second.count <= *goal_;
}

void RoundProgress::RequestStop(int signal) {
  MutexLock guard(&mutex_);
  stop_signal_ = signal;
  changed_.NotifyAll();
}

bool RoundProgress::StopRequested() const {
  MutexLock guard(&mutex_);
  return stop_signal_ != 0;
}

void RoundProgress::RequestReload() {
  MutexLock guard(&mutex_);
  reload_requested_ = true;
  changed_.NotifyAll();
}

void RoundProgress::Track(uint32_t device) {
  MutexLock guard(&mutex_);
  DeviceRounds& rounds = devices_[device];
  rounds.last = now_();
  rounds.deadline = stall_limit_ ? rounds.last + *stall_limit_ : Clock::time_point::max();
  rounds.silent = false;
  // Wait may be asleep without a deadline or towards a later one, and has to work it out again
  // with this device in it.
  changed_.NotifyAll();
}

void RoundProgress::Forget(uint32_t device) {
  MutexLock guard(&mutex_);
  devices_.erase(device);
  // An answer still queued for the device would otherwise be reported after it is gone.
  for (auto wake = answering_.begin(); wake != answering_.end();) {
    wake = wake->device == device ? answering_.erase(wake) : wake + 1;
  }
  // Removing the last device short of the goal can complete the goal, so Wait has to look again.
  changed_.NotifyAll();
}

RoundProgress::Wake RoundProgress::Wait() {
  MutexLock guard(&mutex_);
  for (;;) {
    // The order of these checks is their priority. The stop signal is not cleared, so later calls
    // return at once too.
    if (stop_signal_ != 0) return {Outcome::kStopped, stop_signal_};
    if (reload_requested_) {
      // Requests made before this point merge into one reload; a later one sets the flag again.
      reload_requested_ = false;
      return {Outcome::kReload};
    }
    if (!answering_.empty()) {
      const Wake answering = answering_.front();
      answering_.pop_front();
      return answering;
    }
    if (GoalReached()) return {Outcome::kGoalReached};
    const Clock::time_point now = now_();
    if (auto stalled = Stalled(now)) return *stalled;
    const Clock::time_point deadline = NextDeadline();
    if (deadline == Clock::time_point::max()) {
      changed_.Wait(mutex_);
    } else {
      // For what the clock read leaves, so that a test's clock, not the sleep, makes a deadline due.
      changed_.WaitUntil(mutex_, Clock::now() + (deadline - now));
    }
  }
}

bool RoundProgress::GoalReached() const {
  if (!goal_) return false;
  for (const auto& [device, rounds] : devices_) {
    // With a goal set and no devices left, nothing fails this test and the goal counts as reached.
    if (rounds.count < *goal_) return false;
  }
  return true;
}

std::optional<RoundProgress::Wake> RoundProgress::Stalled(Clock::time_point now) {
  for (auto& [device, rounds] : devices_) {
    // A device that has done its rounds may fall silent without being reported.
    if (goal_ && rounds.count >= *goal_) continue;
    if (rounds.silent || now < rounds.deadline) continue;
    rounds.silent = true;  // told once: its next round ends the silence
    // A deadline left in the past would be picked by NextDeadline and make Wait loop without
    // sleeping.
    rounds.deadline = Clock::time_point::max();
    return Wake{Outcome::kStalled, 0, device, rounds.count};
  }
  return std::nullopt;
}

RoundProgress::Clock::time_point RoundProgress::NextDeadline() const {
  Clock::time_point next = Clock::time_point::max();
  for (const auto& [device, rounds] : devices_) {
    if (goal_ && rounds.count >= *goal_) continue;
    if (rounds.deadline < next) next = rounds.deadline;
  }
  return next;
}

}  // namespace qiraoid
