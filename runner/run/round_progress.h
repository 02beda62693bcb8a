// Counts each device's rounds for the waiting host and wakes it when every device has completed
// the goal, when a device falls silent (goes too long without a round) and when a silent one
// completes a round again, or when a stop or a reload is asked for. Devices call in from their own
// threads.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <deque>
#include <map>
#include <optional>
#include <vector>

#include "threads/mutex.h"

namespace qiraoid {

class RoundProgress {
 public:
  using Clock = std::chrono::steady_clock;
  // Where the progress reads the time, from any thread: the steady clock, or a test's.
  using Now = std::function<Clock::time_point()>;

  // No goal: rounds are counted without end. No stall limit: silence is never reported.
  RoundProgress(const std::vector<uint32_t>& devices, std::optional<int> goal,
                std::optional<Clock::duration> stall_limit, Now now = Clock::now);

  // Gives every device the whole stall limit from now on: called once the devices are started.
  void RestartClock() EXCLUDES(mutex_);
  // Counts a round that has begun: its number, or 0 once the device is past the goal (the round
  // and what it reports are then not the host's to print).
  int CountRound(uint32_t device) EXCLUDES(mutex_);
  // Whether the device's reports still belong to a counted round.
  bool Counting(uint32_t device) const EXCLUDES(mutex_);
  void RequestStop(int signal) EXCLUDES(mutex_);
  bool StopRequested() const EXCLUDES(mutex_);
  // Asks for one reload; requests made before the host wakes make one. A stop comes first.
  void RequestReload() EXCLUDES(mutex_);

  // A device a reload added or made again counts on from its rounds so far, with the whole stall
  // limit from now; a removed one is forgotten, once it can call no more.
  void Track(uint32_t device) EXCLUDES(mutex_);
  void Forget(uint32_t device) EXCLUDES(mutex_);

  // kStalled: a device fell silent; kAnswering: a silent device completed a round again.
  enum class Outcome { kGoalReached, kStopped, kStalled, kAnswering, kReload };
  struct Wake {
    Outcome outcome;
    int signal = 0;  // kStopped: the signal that asked for it
    uint32_t device = 0;  // kStalled, kAnswering: the device...
    int rounds = 0;  // ...and the rounds it had completed (kAnswering: that round included)
    Clock::duration silence{};  // kAnswering: how long it went without a round
  };
  // Blocks until something to act on. A device's silence is reported once, when it has lasted the
  // stall limit, and its end once, at the device's next round; a stalled device is not reported
  // again until it has completed a round.
  Wake Wait() EXCLUDES(mutex_);

 private:
  struct DeviceRounds {
    int count = 0;
    Clock::time_point last{};  // its last round, or when its limit last started
    Clock::time_point deadline = Clock::time_point::max();
    bool silent = false;  // reported stalled, and no round since
  };
  bool GoalReached() const REQUIRES(mutex_);
  std::optional<Wake> Stalled(Clock::time_point now) REQUIRES(mutex_);
  Clock::time_point NextDeadline() const REQUIRES(mutex_);

  const Now now_;
  mutable Mutex mutex_;
  CondVar changed_;
  std::map<uint32_t, DeviceRounds> devices_ GUARDED_BY(mutex_);
  std::deque<Wake> answering_ GUARDED_BY(mutex_);  // silences ended, to be reported
  const std::optional<int> goal_;
  const std::optional<Clock::duration> stall_limit_;
  int stop_signal_ GUARDED_BY(mutex_) = 0;
  bool reload_requested_ GUARDED_BY(mutex_) = false;
};

}  // namespace qiraoid
