// FakePollClock: a PollClock whose time moves only when the poller pauses, a session's wait ends at
// its deadline, or the test moves it. A raised stop, or a nudge, ends a pause at once, without moving
// the time. A session's wait watches its real descriptors: one that is ready ends it, the time
// staying; otherwise it ends at its deadline, moving the time there: within a millisecond when an
// agent said it keeps silent (Silence), or else after waiting for real as long. KeptPass: a PollTarget that keeps
// the columns and lines a poller gives it. One thread at a time, each, but Silence from any.
#pragma once

#include <poll.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "snmp/poll/poll_clock.h"
#include "snmp/poll/poll_target.h"

class FakePollClock final : public qiraoid::PollClock {
 public:
  Steady::time_point Now() override { return now_; }
  std::time_t CalendarSecond() override {
    return kCalendarStart + std::chrono::duration_cast<std::chrono::seconds>(now_ - kStart).count();
  }
  bool Pause(std::chrono::milliseconds pause, qiraoid::SamplingStop& stop) override {
    if (stop.raised()) return true;
    if (stop.TakeNudge()) {
      ++nudged_pauses_;
      return false;
    }
    pauses_.push_back(pause);
    now_ += pause;
    return false;
  }
  int WaitUntil(pollfd* descriptors, nfds_t count, Steady::time_point deadline) override {
    const Steady::time_point real_start = Steady::now();
    const Steady::time_point real_end = real_start + (deadline - now_);
    // A millisecond at a time, so that a silence told meanwhile ends the wait at once; but not before
    // a millisecond has passed: the library times the requests it holds by the machine's clock, to
    // the microsecond, and a request sent just before the wait must be due after it.
    for (int slice_ms = 0;; slice_ms = 1) {
      const int ready = poll(descriptors, count, slice_ms);
      if (ready != 0) return ready;
      const Steady::time_point real_now = Steady::now();
      if (real_now - real_start >= std::chrono::milliseconds(1) && (TakeSilence() || real_now >= real_end)) break;
    }
    waits_.push_back(deadline - now_);
    now_ = std::max(now_, deadline);
    return 0;
  }

  // An agent kept silent to one datagram: the next wait that finds no descriptor ready ends at its
  // deadline at once. Any thread.
  void Silence() { ++silences_; }
  void Advance(Steady::duration by) { now_ += by; }
  Steady::duration elapsed() const { return now_ - kStart; }
  const std::vector<std::chrono::milliseconds>& pauses() const { return pauses_; }
  int nudged_pauses() const { return nudged_pauses_; }
  // How far each wait that ended at its deadline moved the time, in order.
  const std::vector<Steady::duration>& waits() const { return waits_; }

 private:
  bool TakeSilence() {
    for (int left = silences_.load(); left > 0;) {
      if (silences_.compare_exchange_weak(left, left - 1)) return true;
    }
    return false;
  }

  static constexpr Steady::time_point kStart{std::chrono::hours(24)};
  static constexpr std::time_t kCalendarStart = 1700000000;
  Steady::time_point now_ = kStart;
  std::vector<std::chrono::milliseconds> pauses_;
  int nudged_pauses_ = 0;
  std::vector<Steady::duration> waits_;
  std::atomic<int> silences_{0};
};

struct KeptPass : qiraoid::PollTarget {
  void StampSampleTime(const boost::posix_time::ptime& local_second) override { stamps.push_back(local_second); }
  void Store(const qiraoid::WalkSink::Columns& columns) override {
    for (const auto& [column, value] : columns) this->columns[column] = value;
  }
  void Log(const std::string& line) override { log += line + "\n"; }

  std::vector<boost::posix_time::ptime> stamps;
  std::map<oid, float> columns;
  std::string log;
};
