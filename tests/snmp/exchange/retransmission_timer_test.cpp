// When an exchange sends its request again, by the schedule's arithmetic alone: the sends of a
// silent exchange under each rule, what is due at a given moment, and the round-trip estimate
// (RFC 6298) the adaptive rule follows.
#include <chrono>
#include <initializer_list>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "snmp/exchange/retransmission_timer.h"

namespace qiraoid {
namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;

const RetransmissionClock::time_point kStart{};

// The sends of one silent exchange that the schedule asks for, counted from the first send, when
// each retransmission happens on time.
std::vector<milliseconds> Sends(const RetransmissionRule& rule, const RoundTripEstimate& estimate) {
  RetransmissionSchedule schedule(rule, estimate, kStart);
  std::vector<milliseconds> sends{milliseconds(0)};
  while (schedule.next_send()) {
    sends.push_back(std::chrono::duration_cast<milliseconds>(*schedule.next_send() - kStart));
    schedule.Resent(*schedule.next_send());
  }
  EXPECT_EQ(schedule.silent_at() - kStart, rule.timeout * (rule.retries + 1));
  return sends;
}

RoundTripEstimate Measured(std::initializer_list<int> round_trips_ms) {
  RoundTripEstimate estimate;
  for (const int ms : round_trips_ms) estimate.Sample(milliseconds(ms));
  return estimate;
}

TEST(RetransmissionSchedule, FollowsTheRuleWithinTheBudget) {
  const RetransmissionRule fixed{false, milliseconds(10000), 1};
  const RetransmissionRule adaptive{true, milliseconds(10000), 1};
  const struct {
    const char* what;
    RetransmissionRule rule;
    RoundTripEstimate estimate;
    std::vector<milliseconds> sends;
  } rows[] = {
      {"fixed: every time-out, retries times", fixed, Measured({2}), {milliseconds(0), milliseconds(10000)}},
      {"fixed, no retries", {false, milliseconds(300), 0}, {}, {milliseconds(0)}},
      {"adaptive, nothing measured: 1 s, doubling, up to the time-out",
       adaptive,
       {},
       {milliseconds(0), milliseconds(1000), milliseconds(3000), milliseconds(7000), milliseconds(15000)}},
      {"adaptive on a fast link: the floor, doubling",
       adaptive,
       Measured({2, 2, 3}),
       {milliseconds(0), milliseconds(100), milliseconds(300), milliseconds(700), milliseconds(1500),
        milliseconds(3100), milliseconds(6300), milliseconds(12700)}},
      {"adaptive on a slow link: SRTT + 4 RTTVAR",
       adaptive,
       Measured({400}),
       {milliseconds(0), milliseconds(1200), milliseconds(3600), milliseconds(8400), milliseconds(18000)}},
      {"adaptive, time-out below the floor: the time-out",
       {true, milliseconds(50), 1},
       Measured({2}),
       {milliseconds(0), milliseconds(50)}},
  };
  for (const auto& row : rows) EXPECT_EQ(Sends(row.rule, row.estimate), row.sends) << row.what;
}

// What a session's wait does at each moment: wait for the next send, send again once it is due,
// and end silent at the end of the budget, whatever else is due then.
TEST(RetransmissionSchedule, DueAtWakesForTheNextSendThenTheSilence) {
  using Step = RetransmissionSchedule::Due::Step;
  const RetransmissionRule once{false, milliseconds(300), 1};
  const struct {
    const char* what;
    RetransmissionRule rule;
    std::optional<milliseconds> resent;  // the request was sent again then
    milliseconds now;
    Step step;
    milliseconds at;
  } rows[] = {
      {"before the time-out: wait for it", once, {}, milliseconds(0), Step::kWait, milliseconds(300)},
      {"at the time-out: send again", once, {}, milliseconds(300), Step::kSendAgain, milliseconds(300)},
      {"a late turn: send again still", once, {}, milliseconds(450), Step::kSendAgain, milliseconds(300)},
      {"no retry left: wait for the silence", once, milliseconds(300), milliseconds(300), Step::kWait,
       milliseconds(600)},
      {"the end of the budget", once, milliseconds(300), milliseconds(600), Step::kSilence, milliseconds(600)},
      {"past the budget with a send due: silent", once, {}, milliseconds(700), Step::kSilence, milliseconds(600)},
      {"no retries: the budget is the one wait",
       {false, milliseconds(300), 0},
       {},
       milliseconds(0),
       Step::kWait,
       milliseconds(300)},
      {"adaptive, nothing measured: the time-out caps the first wait",
       {true, milliseconds(500), 1},
       {},
       milliseconds(0),
       Step::kWait,
       milliseconds(500)},
  };
  for (const auto& row : rows) {
    RetransmissionSchedule schedule(row.rule, RoundTripEstimate(), kStart);
    if (row.resent) schedule.Resent(kStart + *row.resent);
    const RetransmissionSchedule::Due due = schedule.DueAt(kStart + row.now);
    EXPECT_EQ(due.step, row.step) << row.what;
    EXPECT_EQ(due.at - kStart, row.at) << row.what;
  }
}

TEST(RoundTripEstimate, FollowsRfc6298) {
  RoundTripEstimate estimate;
  EXPECT_EQ(estimate.Rto(), milliseconds(1000));
  estimate.Sample(milliseconds(100));  // SRTT 100, RTTVAR 50
  EXPECT_EQ(estimate.Rto(), milliseconds(300));
  estimate.Sample(milliseconds(200));  // RTTVAR 3/4 50 + 1/4 100 = 62.5, SRTT 112.5
  EXPECT_EQ(estimate.Rto(), microseconds(362500));
  estimate.BackOff(milliseconds(800));  // kept until the next sample
  EXPECT_EQ(estimate.Rto(), milliseconds(800));
  estimate.Sample(milliseconds(112));
  EXPECT_LT(estimate.Rto(), milliseconds(800));
}

}  // namespace
}  // namespace qiraoid
