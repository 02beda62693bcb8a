#include "snmp/exchange/retransmission_timer.h"

#include <algorithm>

namespace qiraoid {

using std::chrono::microseconds;

namespace {

constexpr microseconds kFirstRto{1000 * 1000};  // RFC 6298, before any measurement
constexpr microseconds kClockGranularity{1000};  // G: the waits are counted in milliseconds

}  // namespace

RetransmissionRule OverAStream(const RetransmissionRule& rule) { return {false, rule.timeout * (rule.retries + 1), 0}; }

void RoundTripEstimate::Sample(microseconds round_trip) {
  backed_off_ = microseconds(0);
  if (!smoothed_) {
    smoothed_ = round_trip;
    variation_ = round_trip / 2;
    return;
  }
  const microseconds error = *smoothed_ > round_trip ? *smoothed_ - round_trip : round_trip - *smoothed_;
  // Uses the old mean, so it comes before the update of smoothed_: from 100 ms and 50 ms, a sample
  // of 180 ms gives 57.5 ms here, then 110 ms.
  variation_ = (3 * variation_ + error) / 4;
  smoothed_ = (7 * *smoothed_ + round_trip) / 8;
}

microseconds RoundTripEstimate::Rto() const {
  const microseconds estimated = smoothed_ ? *smoothed_ + std::max(kClockGranularity, 4 * variation_) : kFirstRto;
  return std::max(estimated, backed_off_);
}

RetransmissionSchedule::RetransmissionSchedule(const RetransmissionRule& rule, const RoundTripEstimate& estimate,
                                               RetransmissionClock::time_point first_send)
    : rule_(rule),
      wait_(rule.adaptive ? std::min(std::max(estimate.Rto(), kShortestRto), rule.timeout) : rule.timeout),
      silent_at_(first_send + rule.timeout * (rule.retries + 1)) {
  if (rule_.adaptive || rule_.retries > 0) next_send_ = first_send + wait_;
  // A send due at the deadline or later could not be waited for, so it is dropped.
  if (next_send_ && *next_send_ >= silent_at_) next_send_.reset();
}

RetransmissionSchedule::Due RetransmissionSchedule::DueAt(RetransmissionClock::time_point now) const {
  if (now >= silent_at_) return {Due::Step::kSilence, silent_at_};
  if (next_send_ && now >= *next_send_) return {Due::Step::kSendAgain, *next_send_};
  return {Due::Step::kWait, next_send_.value_or(silent_at_)};  // a next send comes before the silence
}

void RetransmissionSchedule::Resent(RetransmissionClock::time_point now) {
  ++retransmissions_;
  if (rule_.adaptive) {
    wait_ = std::min(2 * wait_, rule_.timeout);
  } else if (retransmissions_ >= rule_.retries) {
    next_send_.reset();
    return;
  }
  next_send_ = now + wait_;
  if (*next_send_ >= silent_at_) next_send_.reset();
}

}  // namespace qiraoid
