/*
 * Chooses each pass's request shape from what earlier passes met. Begin clears the pass's flags
 * and sets the plan; Shrank and Refused record trouble during the pass, and End, called last,
 * reads both to set the next rest or size.
 */
#include "snmp/walk/bulk_size.h"

#include <algorithm>

namespace qiraoid {

BulkSize::Plan BulkSize::Begin(long configured, Clock::time_point now) {
  configured_ = configured;
  shrank_ = false;
  refused_in_pass_ = false;
  if (kept_ >= configured) kept_ = 0;  // the configured size was lowered to it or below
  if (configured == 0) {
    plan_ = {kOneBindingShape, 0};
  } else if (now < again_at_) {
    plan_ = {refused_ ? kOneBindingShape : BulkShape(kept_ ? kept_ : configured), 0};
  } else if (kept_ == 0) {
    plan_ = {BulkShape(configured), 0};
  } else {
    // With 25 kept of 100 configured, this tries 50 and passes 25 as the size to fall back to.
    plan_ = {BulkShape(std::min(2 * kept_, configured)), kept_};
  }
  if (now >= again_at_) refused_ = false;
  return plan_;
}

std::optional<std::string> BulkSize::Shrank(long from, long to) {
  shrank_ = true;
  // A failed try of 50 falling back to 25 changes nothing here, but shrank_ still makes End rest.
  if (kept_ != 0 && to >= kept_) return std::nullopt;
  kept_ = to;
  return "bulk requests shrink from " + std::to_string(from) + " to " + std::to_string(to) +
         " repetitions: no answer within the time-out and its retries, twice, while one binding at the same "
         "position is answered";
}

std::chrono::seconds BulkSize::Refused(Clock::time_point now) {
  refused_in_pass_ = true;
  refused_ = true;
  Rest(now);
  return rest_;
}

std::optional<std::string> BulkSize::End(bool complete, Clock::time_point now) {
  // Resting again here would double the rest twice for one pass.
  if (refused_in_pass_) return std::nullopt;  // its rest began with the refusal
  if (shrank_) {
    Rest(now);
    return std::nullopt;
  }
  if (!complete || !plan_.shape.is_bulk()) return std::nullopt;
  if (plan_.known_size == 0) {
    // A pass at a kept size leaves rest_ alone, so the next failure still doubles it.
    if (kept_ == 0) rest_ = std::chrono::seconds(0);
    return std::nullopt;
  }
  // A try answered: the next pass tries the next size, until the configured one is back.
  kept_ = plan_.shape.repetitions < configured_ ? plan_.shape.repetitions : 0;
  again_at_ = now;
  if (kept_ != 0) return std::nullopt;
  rest_ = std::chrono::seconds(0);
  return "bulk requests back to " + std::to_string(configured_) + " repetitions";
}

long BulkSize::Current(Clock::time_point now) const {
  if (configured_ == 0 || (refused_ && now < again_at_)) return 0;
  return kept_ != 0 ? kept_ : configured_;
}

void BulkSize::Rest(Clock::time_point now) {
  // Successive rests run 1, 2, 4, 8, 16, 32, then 60 minutes.
  rest_ = rest_.count() == 0 ? kFirstRest : std::min(2 * rest_, kLongestRest);
  again_at_ = now + rest_;
}

}  // namespace qiraoid
