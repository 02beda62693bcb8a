// The run's progress on a clock the test moves: a silent device told once when it has gone the stall
// limit without a round (from its last round, from the devices' start or from a reload that made
// it), never again while it stays silent, and once more at its next round, with how long it went
// without one; the goal reached once every
// device it still counts has it; a stop before a reload before the goal before a stall; and a
// sleeping waiter woken by each, a stall among them, without waiting out a limit.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runner/run/round_progress.h"

namespace qiraoid {
namespace {

using std::chrono::hours;
using std::chrono::nanoseconds;
using std::chrono::seconds;
using Clock = RoundProgress::Clock;
using Outcome = RoundProgress::Outcome;
using Wake = RoundProgress::Wake;

// What Wait answered, in words; nothing: it slept.
std::string Said(const std::optional<Wake>& wake) {
  if (!wake) return "nothing";
  switch (wake->outcome) {
    case Outcome::kGoalReached: return "goal reached";
    case Outcome::kStopped: return "stopped by " + std::to_string(wake->signal);
    case Outcome::kReload: return "reload";
    case Outcome::kStalled:
      return "device " + std::to_string(wake->device) + " stalled after " + std::to_string(wake->rounds) + " rounds";
    case Outcome::kAnswering:
      return "device " + std::to_string(wake->device) + " answering at round " + std::to_string(wake->rounds) +
             " after " + std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(wake->silence).count()) +
             " ms";
  }
  return "?";
}

class RoundProgressTest : public ::testing::Test {
 protected:
  void Make(const std::vector<uint32_t>& devices, std::optional<int> goal, std::optional<Clock::duration> limit) {
    progress_.emplace(devices, goal, limit, [this] { return Read(); });
  }

  // Moves the clock to that long after the start.
  void At(Clock::duration since_start) {
    std::lock_guard<std::mutex> lock(mutex_);
    now_ = kStart + since_start;
  }

  // What a waiter answers when `event` comes once it has gone to sleep, or at once when it did not
  // sleep. The waiter reads the clock, under the progress' lock, just before it sleeps; the event
  // needs that lock, so it comes after the sleep began.
  Wake WokenBy(const std::function<void()>& event) {
    int reads = 0;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      reads = reads_;
      returned_ = false;
    }
    std::future<Wake> woken = std::async(std::launch::async, [this] {
      const Wake wake = progress_->Wait();
      std::lock_guard<std::mutex> lock(mutex_);
      returned_ = true;
      read_.notify_all();
      return wake;
    });
    {
      std::unique_lock<std::mutex> lock(mutex_);
      read_.wait(lock, [&] { return reads_ > reads || returned_; });
    }
    event();
    // A waiter still asleep after this is a fault: the event did not wake it.
    if (woken.wait_for(seconds(30)) != std::future_status::ready) {
      ADD_FAILURE() << "the waiter slept on";
      progress_->RequestStop(9);
    }
    return woken.get();
  }

  // Wait's answer when something is due; a waiter that sleeps is a failure.
  Wake Answer() {
    return WokenBy([] {});
  }

  // What is due now: Wait's answer when it does not sleep; nothing when it sleeps, a reload
  // request then waking it. A reload must not be pending already.
  std::optional<Wake> Due() {
    const Wake wake = WokenBy([this] { progress_->RequestReload(); });
    if (wake.outcome == Outcome::kReload) return std::nullopt;
    EXPECT_EQ(Said(Answer()), "reload") << "the request for a waiter that did not sleep";
    return wake;
  }

  std::optional<RoundProgress> progress_;

 private:
  static constexpr Clock::time_point kStart{hours(24)};

  Clock::time_point Read() {
    std::lock_guard<std::mutex> lock(mutex_);
    ++reads_;
    read_.notify_all();
    return now_;
  }

  std::mutex mutex_;
  std::condition_variable read_;
  Clock::time_point now_ = kStart;
  int reads_ = 0;
  bool returned_ = false;
};

TEST_F(RoundProgressTest, ASilentDeviceIsToldOnceAndOnceMoreAtItsNextRound) {
  Make({1, 2}, std::nullopt, seconds(10));
  At(seconds(4));
  EXPECT_EQ(progress_->CountRound(1), 1);
  At(seconds(10) - nanoseconds(1));
  EXPECT_EQ(Said(Due()), "nothing");
  At(seconds(10));
  EXPECT_EQ(Said(Due()), "device 2 stalled after 0 rounds");
  EXPECT_EQ(Said(Due()), "nothing") << "told once";
  At(seconds(14));
  EXPECT_EQ(Said(Due()), "device 1 stalled after 1 rounds") << "its limit runs from its round";
  At(seconds(20));
  EXPECT_EQ(Said(Due()), "nothing") << "device 2 is not told again after another limit";
  At(hours(3));
  EXPECT_EQ(Said(Due()), "nothing") << "nor after many";
  At(hours(3) + seconds(1));
  EXPECT_EQ(progress_->CountRound(2), 1);
  EXPECT_EQ(Said(Answer()), "device 2 answering at round 1 after 10801000 ms") << "silent since the start";
  EXPECT_EQ(Said(Due()), "nothing") << "its end told once";
  EXPECT_EQ(progress_->CountRound(2), 2);
  EXPECT_EQ(Said(Due()), "nothing") << "a round of a device that answers is not told";
  At(hours(3) + seconds(2));
  EXPECT_EQ(progress_->CountRound(1), 2);
  EXPECT_EQ(Said(Answer()), "device 1 answering at round 2 after 10798000 ms") << "silent since its round 1";
  At(hours(3) + seconds(11));
  EXPECT_EQ(Said(Due()), "device 2 stalled after 2 rounds") << "a new silence is told anew, from its last round";
  EXPECT_EQ(Said(Due()), "nothing");
}

TEST_F(RoundProgressTest, AnEndedSilenceIsToldBeforeTheGoalAndForgottenWithItsDevice) {
  Make({1, 2, 3}, 2, seconds(10));
  At(seconds(10));
  EXPECT_EQ(Said(Due()), "device 1 stalled after 0 rounds");
  EXPECT_EQ(Said(Due()), "device 2 stalled after 0 rounds");
  EXPECT_EQ(Said(Due()), "device 3 stalled after 0 rounds");
  At(seconds(12));
  progress_->CountRound(3);
  progress_->Forget(3);
  EXPECT_EQ(Said(Due()), "nothing") << "a removed device's end of silence is not told";
  progress_->CountRound(1);
  progress_->CountRound(2);
  progress_->CountRound(1);
  progress_->CountRound(2);
  EXPECT_EQ(Said(Answer()), "device 1 answering at round 1 after 12000 ms");
  EXPECT_EQ(Said(Answer()), "device 2 answering at round 1 after 12000 ms");
  EXPECT_EQ(Said(Answer()), "goal reached");
}

TEST_F(RoundProgressTest, ASleepingWaiterWakesForASilentDevicesRound) {
  Make({1, 2}, std::nullopt, seconds(10));
  At(seconds(10));
  EXPECT_EQ(Said(Due()), "device 1 stalled after 0 rounds");
  EXPECT_EQ(Said(Due()), "device 2 stalled after 0 rounds");
  At(seconds(25));
  EXPECT_EQ(Said(WokenBy([this] { progress_->CountRound(2); })), "device 2 answering at round 1 after 25000 ms");
}

TEST_F(RoundProgressTest, TheStartAndAReloadGiveTheWholeLimitFromThen) {
  Make({1, 2}, std::nullopt, seconds(10));
  At(seconds(5));
  progress_->RestartClock();  // the devices started
  At(seconds(6));
  EXPECT_EQ(progress_->CountRound(2), 1);
  EXPECT_EQ(progress_->CountRound(2), 2);
  At(seconds(10));
  EXPECT_EQ(Said(Due()), "nothing") << "the limit runs from the start, not from the progress made";
  At(seconds(12));
  progress_->Track(2);  // made again by a reload
  progress_->Track(3);  // added by it
  At(seconds(15));
  EXPECT_EQ(Said(Due()), "device 1 stalled after 0 rounds");
  progress_->Forget(1);  // removed by a reload
  At(seconds(16));
  EXPECT_EQ(Said(Due()), "nothing") << "device 2's limit runs from the reload";
  At(seconds(22));
  EXPECT_EQ(Said(Due()), "device 2 stalled after 2 rounds") << "counting on from its rounds so far";
  EXPECT_EQ(Said(Due()), "device 3 stalled after 0 rounds");
  At(seconds(25));
  EXPECT_EQ(Said(Due()), "nothing") << "a forgotten device is not told";
}

TEST_F(RoundProgressTest, TheGoalIsReachedWhenEveryDeviceCountedHasIt) {
  Make({1, 2, 3}, 2, seconds(10));
  EXPECT_EQ(progress_->CountRound(1), 1);
  EXPECT_EQ(progress_->CountRound(1), 2);
  EXPECT_TRUE(progress_->Counting(1));
  EXPECT_EQ(progress_->CountRound(1), 0) << "past the goal: not the host's to print";
  EXPECT_FALSE(progress_->Counting(1));
  EXPECT_TRUE(progress_->Counting(2));
  EXPECT_TRUE(progress_->Counting(7)) << "a device the progress does not know";
  At(seconds(11));
  EXPECT_EQ(Said(Due()), "device 2 stalled after 0 rounds") << "device 1 has its goal: its silence is not told";
  EXPECT_EQ(progress_->CountRound(2), 1);
  EXPECT_EQ(progress_->CountRound(2), 2);
  EXPECT_EQ(Said(Due()), "device 2 answering at round 1 after 11000 ms");
  EXPECT_EQ(Said(Due()), "device 3 stalled after 0 rounds");
  progress_->Forget(3);
  EXPECT_EQ(Said(Due()), "goal reached") << "a removed device holds the goal back no longer";
  progress_->Track(4);
  EXPECT_EQ(Said(Due()), "nothing") << "an added one does, from its first round";
}

TEST_F(RoundProgressTest, AStopComesBeforeAReloadBeforeTheGoalBeforeAStall) {
  const struct {
    const char* what;
    std::function<void(RoundProgress&)> asked;
    const char* first;
    const char* then;
  } rows[] = {
      {"a stop beside a reload and the goal",
       [](RoundProgress& progress) {
         progress.RequestReload();
         progress.CountRound(2);
         progress.RequestStop(15);
       },
       "stopped by 15", "stopped by 15"},
      {"a reload beside the goal",
       [](RoundProgress& progress) {
         progress.RequestReload();
         progress.CountRound(2);
       },
       "reload", "goal reached"},
      {"two reloads beside a stall",
       [](RoundProgress& progress) {
         progress.RequestReload();
         progress.RequestReload();
       },
       "reload", "device 2 stalled after 0 rounds"},
  };
  for (const auto& row : rows) {
    At(Clock::duration::zero());
    Make({1, 2}, 1, seconds(10));
    progress_->CountRound(1);
    At(seconds(10));
    row.asked(*progress_);
    EXPECT_EQ(Said(Answer()), row.first) << row.what;
    EXPECT_EQ(Said(Answer()), row.then) << row.what;
  }
}

TEST_F(RoundProgressTest, ASleepingWaiterWakesForEachWithoutWaitingOutTheLimit) {
  const struct {
    const char* what;
    std::optional<Clock::duration> limit;
    std::function<void()> event;
    const char* said;
  } rows[] = {
      {"the last device's goal round", hours(1), [this] { progress_->CountRound(2); }, "goal reached"},
      {"the last device's goal round, no limit", std::nullopt, [this] { progress_->CountRound(2); }, "goal reached"},
      {"a stop", hours(1), [this] { progress_->RequestStop(15); }, "stopped by 15"},
      {"a stop, no limit", std::nullopt, [this] { progress_->RequestStop(2); }, "stopped by 2"},
      {"a reload", hours(1), [this] { progress_->RequestReload(); }, "reload"},
      {"the device short of the goal removed", hours(1), [this] { progress_->Forget(2); }, "goal reached"},
      // The clock is read again when anything wakes the waiter, here another device's round.
      {"the clock past a silent device's limit", hours(1),
       [this] {
         At(hours(1));
         progress_->CountRound(1);
       },
       "device 2 stalled after 0 rounds"},
  };
  for (const auto& row : rows) {
    At(Clock::duration::zero());
    Make({1, 2}, 1, row.limit);
    progress_->CountRound(1);
    EXPECT_EQ(Said(WokenBy(row.event)), row.said) << row.what;
  }
}

}  // namespace
}  // namespace qiraoid
