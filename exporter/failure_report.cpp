/*
 * Counts failures in a window the first one opens; Due or Rest closes it through Line, which
 * clears the state for the next.
 */
#include "exporter/failure_report.h"

namespace qiraoid {

std::optional<FailureReport::Clock::time_point> FailureReport::Failed(Clock::time_point now) {
  ++failures_;
  if (opened_) return std::nullopt;
  opened_ = now;
  return now + interval_;
}

std::string FailureReport::Due(Clock::time_point now) {
  // Too early a call leaves the window and its count intact.
  if (!opened_ || now < *opened_ + interval_) return "";
  return Line(interval_);
}

std::string FailureReport::Rest(Clock::time_point now) {
  if (!opened_) return "";
  return Line(now - *opened_);
}

std::string FailureReport::Line(Clock::duration length) {
  // Rounds down: Rest 1.9 s into a window says 1 s.
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(length).count();
  std::string line = "basic authentication: " + std::to_string(failures_) + " failed password check" +
                     (failures_ == 1 ? "" : "s") + " in the last " + std::to_string(seconds) + " s";
  opened_.reset();
  failures_ = 0;
  return line;
}

}  // namespace qiraoid
