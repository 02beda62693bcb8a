// Failed password checks told in one line at most once an interval, with how many there were: the
// first failure of a quiet spell opens a window of the interval, and its end tells every failure
// in it, so that a flood makes a line a minute, not a line a request. Times are given, so that a
// test can give its own.
// Threads: one thread only (the server's).
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace qiraoid {

class FailureReport {
 public:
  using Clock = std::chrono::steady_clock;
  explicit FailureReport(Clock::duration interval) : interval_(interval) {}

  // A failed check at `now`; the time the window it opened ends, when it opened one.
  std::optional<Clock::time_point> Failed(Clock::time_point now);
  // The line of the window that ended by `now`; "" when none did.
  std::string Due(Clock::time_point now);
  // The line of the window still open when the server ends; "" when none is.
  std::string Rest(Clock::time_point now);

 private:
  std::string Line(Clock::duration length);

  const Clock::duration interval_;
  std::optional<Clock::time_point> opened_;
  std::uint64_t failures_ = 0;
};

}  // namespace qiraoid
