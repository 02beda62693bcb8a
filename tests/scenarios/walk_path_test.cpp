// The bulk size against the real Net-SNMP agent behind a relay that drops every answer over 1472
// bytes, as a path that drops IP fragments does: the size the path answers is found in the first
// pass and kept, and the configured size comes back within the rest once the path heals. In v2c
// and SNMPv3 authPriv, with a device whose agent refuses beside the live one. Rests on a fake
// clock, which the sessions' waits for the relay's silences move too (waiting for real, as nothing
// tells it of them); the agent and the relay are real. An agent that ignores the bulk shape is told apart from
// such a path within three silences.
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <variant>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "snmp/poll/poller.h"
#include "snmp/settings/access_settings.h"
#include "tests/support/absent_agent.h"
#include "tests/support/access_crossing.h"
#include "tests/support/cabinet_agent.h"
#include "tests/support/fake_poll_clock.h"
#include "tests/support/parse_json.h"
#include "tests/support/udp_relay.h"

namespace {

using qiraoid::Poller;
using ::testing::HasSubstr;
using Walked = Poller::Walked;

constexpr size_t kPathLimit = 1472;  // a 1500-byte MTU's UDP payload

// One device's poller, on the shared fake clock.
struct PolledDevice {
  PolledDevice(FakePollClock& clock, qiraoid::SessionOpener& opener, unsigned id, const std::string& agent,
               const std::string& access, long repetitions)
      : poller(clock, opener), aim{id, agent, {1, 3, 6, 1, 4, 1, 61333, 1, 1, 4, 0}, 1397} {
    poller.UseAccess(std::make_shared<const qiraoid::AccessSettings>(
        std::get<qiraoid::AccessSettings>(qiraoid::ReadAccessSettings(ParseJson(access)))));
    poller.SetMaxRepetitions(repetitions);
  }
  Walked Pass() {
    kept.log.clear();
    return poller.Pass(aim, kept);
  }
  qiraoid::PassFigures LastPass() const { return poller.Figures().last_pass; }

  Poller poller;
  qiraoid::PassAim aim;
  KeptPass kept;
};

TEST(WalkPath, BulkSizeFollowsAPathThatDropsLargeAnswers) {
  const struct {
    const char* what;
    const char* access;
  } rows[] = {{"v2c", access_crossing::kV2c}, {"SNMPv3 authPriv", access_crossing::kBobPriv}};
  for (const auto& row : rows) {
    CabinetAgent cabinet(CabinetAgent::Options{{4}, true, "qondel", {access_crossing::kBobUser}});
    UdpRelay relay(cabinet.port(), LinkFaults{0.0, 0.0, {}, 1, kPathLimit});
    FakePollClock clock;
    qiraoid::NetSnmpOpener opener;
    const std::string access = std::string("{") + row.access + R"(,"timeout_seconds":"0.2","retries":1})";
    PolledDevice live(clock, opener, 12, relay.address(), access, 100);
    PolledDevice small(clock, opener, 13, relay.address(), access, 25);
    const std::string closed = absent_agent::LoopbackAddress(AF_INET, absent_agent::ClosedUdpPort(AF_INET));
    PolledDevice refused(clock, opener, 14, closed, access, 100);
    const std::string who = std::string("device 12 agent ") + relay.address() + ": ";

    ASSERT_EQ(live.Pass(), Walked::kComplete) << row.what;
    EXPECT_THAT(live.kept.log, HasSubstr(who + "bulk requests shrink from 100 to 50 repetitions: no answer"))
        << row.what;
    EXPECT_EQ(live.kept.columns.size(), 1397u) << row.what;
    const uint64_t found = live.LastPass().bulk_repetitions;
    EXPECT_GE(found, 12u) << row.what;
    EXPECT_LE(found, 50u) << row.what;

    ASSERT_EQ(small.Pass(), Walked::kComplete) << row.what;
    EXPECT_EQ(small.LastPass().silences, 0u) << row.what << ": 25 repetitions pass the path";
    const uint64_t requests_at_25 = small.LastPass().requests;
    std::string refused_log;
    for (int pass = 2; pass <= 4; ++pass) {
      clock.Advance(Poller::kPauseAfterPass);
      EXPECT_EQ(refused.Pass(), Walked::kIncomplete) << row.what;
      refused_log += refused.kept.log;
      ASSERT_EQ(live.Pass(), Walked::kComplete) << row.what << " pass " << pass;
      EXPECT_EQ(live.kept.log, "") << row.what << " pass " << pass;
      // A one-binding request follows only a silence.
      EXPECT_EQ(live.LastPass().silences, 0u) << row.what << " pass " << pass;
      EXPECT_LE(live.LastPass().requests, 2 * requests_at_25) << row.what << " pass " << pass;
      EXPECT_EQ(live.LastPass().bulk_repetitions, found) << row.what << " pass " << pass;
    }
    EXPECT_THAT(refused_log, HasSubstr(": failing: nothing listens at " + closed)) << row.what;
    EXPECT_EQ(refused.LastPass().bulk_repetitions, 100u) << row.what << ": a refusal is not a size";

    // The path heals: once the rest is over, each pass tries the next size until 100 is back.
    relay.LimitAnswers(0);
    clock.Advance(qiraoid::BulkSize::kFirstRest);
    std::string log;
    for (uint64_t size = found; size < 100; size *= 2) {
      ASSERT_EQ(live.Pass(), Walked::kComplete) << row.what;
      log += live.kept.log;
      clock.Advance(Poller::kPauseAfterPass);
    }
    EXPECT_EQ(log, who + "bulk requests back to 100 repetitions\n") << row.what;
    EXPECT_EQ(live.LastPass().bulk_repetitions, 100u) << row.what;
    EXPECT_EQ(live.LastPass().silences, 0u) << row.what;
  }
}

// Behind a relay that drops every bulk request (as an agent that ignores the bulk shape), a device
// at 100 repetitions gives up the shape after three silences, not after halving down to one, and its
// round holds what the one-binding shape gives. A silent device walks beside it in the same process.
// v2c only: the relay cannot read an SNMPv3 authPriv request (the poller's tests cross that).
TEST(WalkPath, AnAgentThatIgnoresTheBulkShapeIsToldWithinThreeSilences) {
  CabinetAgent cabinet(CabinetAgent::Options{{4}, true, "qondel", {}});
  UdpRelay relay(cabinet.port(), LinkFaults{0.0, 0.0, {}, 1, 0, true});
  FakePollClock clock;
  qiraoid::NetSnmpOpener opener;
  const std::string access = std::string("{") + access_crossing::kV2c + R"(,"timeout_seconds":"0.2","retries":1})";
  PolledDevice ignored(clock, opener, 12, relay.address(), access, 100);
  PolledDevice direct(clock, opener, 13, "udp:127.0.0.1:" + std::to_string(cabinet.port()), access, 0);
  const absent_agent::BlackHole hole;
  FakePollClock beside_clock;  // a clock is one thread's
  PolledDevice silent(beside_clock, opener, 14, hole.address(), access, 100);
  Walked silent_walked = Walked::kComplete;
  std::thread beside([&] { silent_walked = silent.Pass(); });

  ASSERT_EQ(ignored.Pass(), Walked::kComplete);
  silent.poller.Stop();
  beside.join();
  EXPECT_EQ(silent_walked, Walked::kIncomplete);
  EXPECT_EQ(ignored.LastPass().silences, 3u);
  EXPECT_EQ(ignored.kept.log,
            std::string("device 12 agent ") + relay.address() +
                ": falls back from the bulk shape to one binding per request for 1 min 0 s: no answer to the bulk "
                "shape within the time-out and its retries, twice, while one binding at the same position is "
                "answered\n");
  EXPECT_EQ(ignored.LastPass().bulk_repetitions, 0u);
  ASSERT_EQ(direct.Pass(), Walked::kComplete);
  EXPECT_EQ(ignored.kept.columns, direct.kept.columns);
  EXPECT_EQ(ignored.kept.columns.size(), 1397u);
}

}  // namespace
