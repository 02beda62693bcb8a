// The poller's decisions on a fake clock and a scripted agent, without a host and without waiting:
// the pause after each pass, the bulk rest and its doubling, the health lines and their durations,
// settings that change during a silent pass, a refusing agent, and the stop.
#include <atomic>
#include <chrono>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include <boost/date_time/posix_time/conversion.hpp>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "snmp/poll/poller.h"
#include "snmp/settings/access_settings.h"
#include "tests/snmp/poll/scripted_opener.h"
#include "tests/support/access_crossing.h"
#include "tests/support/fake_poll_clock.h"
#include "tests/support/parse_json.h"

namespace qiraoid {
namespace {

using ::testing::ElementsAre;
using Walked = Poller::Walked;
using namespace std::chrono_literals;

const Name kRoot = {1, 3, 6, 1, 4, 1, 61333, 1, 1, 4, 0};
const Name kBeyond = {1, 3, 6, 1, 4, 1, 61333, 1, 1, 5, 0, 1};
constexpr oid kColumns = 3;
const std::string kWho = "device 12 agent udp:127.0.0.1:16100";

// A table of kColumns columns, one binding per answer whatever the shape: 4 requests a pass.
AgentExchange::Result TableAnswer(const ScriptedOpener::Request& request) {
  const oid next = request.name.size() == kRoot.size() ? 1 : request.name[kRoot.size()] + 1;
  if (next > kColumns) return Answer({{kBeyond, ASN_OCTET_STR, "0"}});
  Name name = kRoot;
  name.push_back(next);
  return Answer({{name, ASN_OCTET_STR, std::to_string(next)}});
}

std::shared_ptr<const AccessSettings> Settings(const std::string& members) {
  return std::make_shared<const AccessSettings>(
      std::get<AccessSettings>(ReadAccessSettings(ParseJson("{" + members + "}"))));
}

// One device's poller on a fake clock, its agent scripted by `script`.
struct Rig {
  Walked Pass() { return poller.Pass(aim, kept); }

  ScriptedOpener::Script script = TableAnswer;
  FakePollClock clock;
  ScriptedOpener opener{[this](const ScriptedOpener::Request& request) { return script(request); }};
  Poller poller{clock, opener};
  PassAim aim{12, "udp:127.0.0.1:16100", {kRoot.begin(), kRoot.end()}, kColumns};
  KeptPass kept;
};

// Each request is stamped with the local time of the poller's clock, to the second.
TEST(Poller, PassStoresTheColumnsAndStampsEachRequest) {
  Rig rig;
  const std::time_t start = rig.clock.CalendarSecond();
  rig.script = [&](const ScriptedOpener::Request& request) {
    if (rig.opener.requests().size() == 3) rig.clock.Advance(1s);
    return TableAnswer(request);
  };
  EXPECT_EQ(rig.Pass(), Walked::kComplete);
  EXPECT_EQ(rig.kept.columns, (std::map<oid, float>{{1, 1.0f}, {2, 2.0f}, {3, 3.0f}}));
  const auto local = [](std::time_t second) {
    std::tm parts{};
    localtime_r(&second, &parts);
    return boost::posix_time::ptime_from_tm(parts);
  };
  EXPECT_THAT(rig.kept.stamps, ElementsAre(local(start), local(start), local(start), local(start + 1)));
  EXPECT_EQ(rig.kept.log, "");
  EXPECT_EQ(rig.poller.Figures().passes, 1u);
  EXPECT_EQ(rig.poller.Figures().passes_started, 1u);
  EXPECT_EQ(rig.poller.Figures().last_pass.requests, 4u);
}

// A device without an agent address, or without usable settings, does not poll, and the pass is
// not counted.
TEST(Poller, PassIsNotTriedWithoutAnAgentOrSettings) {
  const struct {
    const char* why;
    std::string agent;
    bool settings;
  } rows[] = {{"no agent address", "", true}, {"no usable settings", "udp:127.0.0.1:16100", false}};
  for (const auto& row : rows) {
    Rig rig;
    rig.aim.agent = row.agent;
    if (!row.settings) rig.poller.UseAccess(nullptr);
    EXPECT_EQ(rig.Pass(), Walked::kNotTried) << row.why;
    EXPECT_TRUE(rig.opener.opened().empty()) << row.why;
    EXPECT_EQ(rig.poller.Figures().passes, 0u) << row.why;
    EXPECT_EQ(rig.poller.Figures().passes_started, 0u) << row.why;
  }
}

// The loop pauses 5 s after each pass; a stop ends it at once, whether it comes during an exchange
// (the pass ends there) or after a pass (no pause follows).
TEST(Poller, LoopPausesAfterEachPassAndStopsAtOnce) {
  const struct {
    const char* when;
    size_t stop_at_request;  // 0: stop after the pass instead
    Walked last_pass;
    size_t requests;
  } rows[] = {{"during the third pass's second exchange", 10, Walked::kIncomplete, 10},
              {"after the third pass", 0, Walked::kComplete, 12}};
  for (const auto& row : rows) {
    Rig rig;
    rig.script = [&](const ScriptedOpener::Request& request) {
      if (rig.opener.requests().size() == row.stop_at_request) rig.poller.Stop();
      return TableAnswer(request);
    };
    std::vector<Walked> passes;
    rig.poller.Run([&] {
      passes.push_back(rig.Pass());
      if (passes.size() == 3 && row.stop_at_request == 0) rig.poller.Stop();
    });
    EXPECT_THAT(passes, ElementsAre(Walked::kComplete, Walked::kComplete, row.last_pass)) << row.when;
    EXPECT_EQ(rig.opener.requests().size(), row.requests) << row.when;
    EXPECT_THAT(rig.clock.pauses(), ElementsAre(5s, 5s)) << row.when;
    EXPECT_EQ(rig.clock.elapsed(), 10s) << row.when;
  }
}

TEST(RealPollClock, StopEndsAPauseOfAnHour) {
  RealPollClock clock;
  SamplingStop stop;
  std::atomic<bool> raised{false};
  std::thread pausing([&] { raised = clock.Pause(1h, stop); });
  stop.Raise();
  pausing.join();
  EXPECT_TRUE(raised);
}

// An agent that refuses the bulk shape (genErr to a bulk request, one binding at the same position
// answered) is asked one binding at a time for a rest: 1 minute, doubling with each refusal in a
// row up to an hour; the bulk shape is tried again once the rest is over, and a complete bulk pass
// ends the row. A pass in the one-binding shape during the rest does not end it.
TEST(Poller, BulkRestDoublesUpToAnHourAndEndsWithACompleteBulkPass) {
  Rig rig;
  bool refuses = false;
  rig.script = [&](const ScriptedOpener::Request& request) {
    if (refuses && request.shape.is_bulk()) return Answer({}, SNMP_ERR_GENERR);
    return TableAnswer(request);
  };
  rig.poller.SetMaxRepetitions(10);
  const struct {
    std::chrono::seconds wait;  // before the pass
    bool refuses;
    bool bulk;  // the pass starts in the bulk shape
    const char* rest;  // the fallback line's rest, or nothing
  } passes[] = {
      {0s, true, true, "1 min 0 s"},     {59s, false, false, nullptr},     {1s, true, true, "2 min 0 s"},
      {2min, true, true, "4 min 0 s"},   {4min, true, true, "8 min 0 s"},  {8min, true, true, "16 min 0 s"},
      {16min, true, true, "32 min 0 s"}, {32min, true, true, "1 h 0 min"}, {1h - 1s, true, false, nullptr},
      {1s, true, true, "1 h 0 min"},     {1h, false, true, nullptr},       {0s, true, true, "1 min 0 s"},
  };
  int row = 0;
  for (const auto& pass : passes) {
    ++row;
    rig.clock.Advance(pass.wait);
    refuses = pass.refuses;
    rig.kept.log.clear();
    const size_t first = rig.opener.requests().size();
    EXPECT_EQ(rig.Pass(), Walked::kComplete) << "row " << row;
    EXPECT_EQ(rig.opener.requests().at(first).shape.is_bulk(), pass.bulk) << "row " << row;
    const std::string line =
        pass.rest == nullptr
            ? ""
            : kWho + ": falls back from the bulk shape to one binding per request for " + pass.rest + ": ";
    EXPECT_EQ(rig.kept.log.rfind(line, 0), 0u) << "row " << row << "\n" << rig.kept.log;
    if (pass.rest == nullptr) {
      EXPECT_EQ(rig.kept.log, "") << "row " << row;
    }
    EXPECT_EQ(rig.poller.Figures().last_pass.bulk_give_ups, pass.rest == nullptr ? 0u : 1u) << "row " << row;
  }
}

// A path that loses answers to more than `limit` repetitions, before a table of 20 columns, one
// binding per answer.
ScriptedOpener::Script LossyPath(const long& limit) {
  return [&limit](const ScriptedOpener::Request& request) {
    if (request.shape.is_bulk() && request.shape.repetitions > limit) return Silence();
    const oid next = request.name.size() == kRoot.size() ? 1 : request.name[kRoot.size()] + 1;
    if (next > 20) return Answer({{kBeyond, ASN_OCTET_STR, "0"}});
    Name name = kRoot;
    name.push_back(next);
    return Answer({{name, ASN_OCTET_STR, "1"}});
  };
}

// The size the path answers is kept from pass to pass, with one line for each shrink below it;
// once the rest is over the next larger size is tried, a failed try going back without a line
// and doubling the rest, and when the path heals each pass tries the next size until the
// configured one is back, told in one line.
TEST(Poller, BulkSizeFollowsThePathAcrossPasses) {
  Rig rig;
  long limit = 2;
  rig.script = LossyPath(limit);
  rig.aim.last_column = 20;
  rig.poller.SetMaxRepetitions(8);
  const std::string shrink = ": bulk requests shrink from ";
  const std::string why =
      " repetitions: no answer within the time-out and its retries, twice, while one binding at the same position is "
      "answered\n";
  const struct {
    std::chrono::seconds wait;  // before the pass
    long limit;
    long first;  // the pass's first request's repetitions
    bool one_binding;  // the pass asks one binding anywhere
    std::string log;
    uint64_t size;  // the figure after the pass
  } passes[] = {
      {0s, 2, 8, true, kWho + shrink + "8 to 4" + why + kWho + shrink + "4 to 2" + why, 2},
      {5s, 2, 2, false, "", 2},
      {55s, 2, 4, false, "", 2},  // the try fails at once; the rest doubles to 2 min
      {1min, 2, 2, false, "", 2},  // resting
      {1min, 100, 4, false, "", 4},  // the path healed
      {5s, 100, 8, false, kWho + ": bulk requests back to 8 repetitions\n", 8},
      {5s, 100, 8, false, "", 8},
  };
  int row = 0;
  for (const auto& pass : passes) {
    ++row;
    rig.clock.Advance(pass.wait);
    limit = pass.limit;
    rig.kept.log.clear();
    const size_t first = rig.opener.requests().size();
    EXPECT_EQ(rig.Pass(), Walked::kComplete) << "row " << row;
    const auto& requests = rig.opener.requests();
    EXPECT_EQ(requests.at(first).shape.repetitions, pass.first) << "row " << row;
    bool one_binding = false;
    for (size_t i = first; i < requests.size(); ++i) one_binding = one_binding || !requests[i].shape.is_bulk();
    EXPECT_EQ(one_binding, pass.one_binding) << "row " << row;
    EXPECT_EQ(rig.kept.log, pass.log) << "row " << row;
    EXPECT_EQ(rig.poller.Figures().last_pass.bulk_repetitions, pass.size) << "row " << row;
  }
  EXPECT_EQ(rig.poller.Figures().totals.bulk_give_ups, 0u);
}

// A whole table of 1397 columns, as many bindings per answer as asked; `silent` says which requests
// the agent or the path leaves unanswered. Each silence costs the budget of the session's time-out
// and retries on the clock.
ScriptedOpener::Script CabinetTable(Rig& rig, std::function<bool(const ScriptedOpener::Request&)> silent) {
  return [&rig, silent = std::move(silent)](const ScriptedOpener::Request& request) {
    if (silent(request)) {
      const ScriptedOpener::Opened& opened = rig.opener.opened().back();
      rig.clock.Advance(std::chrono::microseconds(opened.timeout_us) * (opened.retries + 1));
      return Silence();
    }
    const oid after = request.name.size() == kRoot.size() ? 0 : request.name[kRoot.size()];
    std::vector<CannedBinding> bindings;
    for (oid k = after + 1; k <= after + (request.shape.is_bulk() ? request.shape.repetitions : 1); ++k) {
      if (k > 1397) {
        bindings.push_back({kBeyond, ASN_OCTET_STR, "0"});
        break;
      }
      Name name = kRoot;
      name.push_back(k);
      bindings.push_back({name, ASN_OCTET_STR, "1"});
    }
    return Answer(bindings);
  };
}

// At the default time-out and retries (a silence costs 20 s), an agent that ignores the bulk shape
// is walked one binding at a time within four silences' budget, told once; a path that loses
// answers over 50 repetitions settles at 50 (28 requests a pass) after at most three silences; and
// 1 % loss each way never shrinks the size. In v2c and SNMPv3 authPriv.
TEST(Poller, BulkFaultsAreToldApartWithinAFewSilencesAtTheDefaults) {
  std::mt19937 random(7);
  std::bernoulli_distribution lost(0.01);
  // A request is silent when all its sends (the first and the retry) lose the request or the answer.
  const auto lossy = [&](const ScriptedOpener::Request&) {
    for (int send = 0; send < 2; ++send) {
      const bool request_lost = lost(random);
      const bool answer_lost = lost(random);
      if (!request_lost && !answer_lost) return false;
    }
    return true;
  };
  const struct {
    const char* what;
    std::function<bool(const ScriptedOpener::Request&)> silent;
    int passes;
    std::chrono::seconds first_round_within;
    uint64_t size;  // after each pass
    uint64_t requests_after;  // each pass after the first, 0: not checked
    const char* first_line;  // of the first pass, or nothing
  } rows[] = {
      {"an agent that ignores the bulk shape", [](const ScriptedOpener::Request& r) { return r.shape.is_bulk(); }, 1,
       80s, 0, 0,
       ": falls back from the bulk shape to one binding per request for 1 min 0 s: no answer to the bulk "
       "shape within the time-out and its retries, twice, while one binding at the same position is "
       "answered\n"},
      {"a path that loses answers over 50 repetitions",
       [](const ScriptedOpener::Request& r) { return r.shape.is_bulk() && r.shape.repetitions > 50; }, 3, 60s, 50, 28,
       ": bulk requests shrink from 100 to 50 repetitions: no answer within the time-out and its retries, twice, "
       "while one binding at the same position is answered\n"},
      {"1 % loss each way", lossy, 100, 60s, 100, 0, nullptr},
  };
  for (const char* access : {access_crossing::kV2c, access_crossing::kBobPriv}) {
    for (const auto& row : rows) {
      Rig rig;
      rig.poller.UseAccess(Settings(access));
      rig.poller.SetMaxRepetitions(100);
      rig.aim.last_column = 1397;
      rig.script = CabinetTable(rig, row.silent);
      const auto began = rig.clock.elapsed();
      for (int pass = 1; pass <= row.passes; ++pass) {
        rig.kept.log.clear();
        ASSERT_EQ(rig.Pass(), Walked::kComplete) << row.what << " pass " << pass;
        const PassFigures figures = rig.poller.Figures().last_pass;
        if (pass == 1) {
          EXPECT_LE(rig.clock.elapsed() - began, row.first_round_within) << row.what;
          EXPECT_LE(figures.silences, 3u) << row.what;
          if (row.first_line) {
            EXPECT_EQ(rig.kept.log, kWho + row.first_line) << row.what << ", " << access;
          }
        }
        if (pass > 1 || !row.first_line) {
          EXPECT_EQ(rig.kept.log.find("bulk"), std::string::npos) << row.what << " pass " << pass << rig.kept.log;
          if (row.requests_after) {
            EXPECT_EQ(figures.requests, row.requests_after) << row.what << " pass " << pass;
          }
        }
        EXPECT_EQ(figures.bulk_repetitions, row.size) << row.what << " pass " << pass;
        EXPECT_EQ(rig.kept.columns.size(), 1397u) << row.what << " pass " << pass;
        rig.clock.Advance(Poller::kPauseAfterPass);
      }
    }
  }
}

// Failing from the first silence told to the answer, on the poller's clock: the recovery line
// names how long, and the pass took as long.
TEST(Poller, HealthLinesTellHowLongTheAgentFailed) {
  const struct {
    std::chrono::seconds silence;
    const char* told;
  } rows[] = {{12s, "12 s"}, {3min + 20s, "3 min 20 s"}, {2h + 5min + 59s, "2 h 5 min"}};
  for (const auto& row : rows) {
    Rig rig;
    rig.script = [&](const ScriptedOpener::Request& request) {
      const size_t sent = rig.opener.requests().size();
      if (sent == 2) rig.clock.Advance(row.silence);
      return sent <= 2 ? Silence() : TableAnswer(request);
    };
    EXPECT_EQ(rig.Pass(), Walked::kComplete);
    EXPECT_EQ(rig.kept.log, kWho + ": failing: no answer within the time-out and its retries (or a wrong community)\n" +
                                kWho + ": answering again after failing for " + row.told + "\n");
    const DriverFigures figures = rig.poller.Figures();
    EXPECT_EQ(figures.last_pass.seconds, std::chrono::duration<double>(row.silence).count()) << row.told;
    EXPECT_EQ(figures.agent, AgentState::kAnswering) << row.told;
  }
}

// A refusal ends the pass at its first request in either shape, with no fallback and no silence
// counted; the loop asks again after its usual pause, tells the cause once, and walks the agent
// once it listens.
TEST(Poller, RefusedAgentIsAskedAgainAfterThePauseAndToldOnce) {
  const std::string refusal = "nothing listens at udp:127.0.0.1:16100: port unreachable";
  for (const long repetitions : {0L, 10L}) {
    Rig rig;
    rig.poller.SetMaxRepetitions(repetitions);
    bool listening = false;
    rig.script = [&](const ScriptedOpener::Request& request) {
      if (listening) return TableAnswer(request);
      return AgentExchange::Result{AgentExchange::Outcome::kRefused, nullptr, refusal};
    };
    std::vector<Walked> passes;
    rig.poller.Run([&] {
      passes.push_back(rig.Pass());
      listening = passes.size() == 3;
      if (passes.size() == 4) rig.poller.Stop();
    });
    EXPECT_THAT(passes, ElementsAre(Walked::kIncomplete, Walked::kIncomplete, Walked::kIncomplete, Walked::kComplete))
        << repetitions;
    EXPECT_THAT(rig.clock.pauses(), ElementsAre(5s, 5s, 5s)) << repetitions;
    ASSERT_EQ(rig.opener.requests().size(), 3u + 4u) << repetitions;
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(rig.opener.requests()[i].shape.is_bulk(), repetitions != 0);
    EXPECT_EQ(rig.kept.log,
              kWho + ": failing: " + refusal + "\n" + kWho + ": answering again after failing for 15 s\n");
    const DriverFigures figures = rig.poller.Figures();
    EXPECT_EQ(figures.totals.silences, 0u) << repetitions;
    EXPECT_EQ(figures.totals.bulk_give_ups, 0u) << repetitions;
  }
}

// The figures tell the shape the device asks, until when the bulk shape rests after a refusal, and
// since when the agent is in its state, on the poller's calendar: a new cause while failing keeps
// the time, a change between answering and failing moves it.
TEST(Poller, FiguresTellTheShapeTheBulkRestAndSinceWhenTheAgentIsInItsState) {
  Rig rig;
  rig.poller.SetMaxRepetitions(10);
  const std::time_t start = rig.clock.CalendarSecond();
  const char* refusal = nullptr;  // the agent refuses every request so; nothing: it answers
  bool refuses_bulk = false;
  rig.script = [&](const ScriptedOpener::Request& request) {
    if (refusal != nullptr) return AgentExchange::Result{AgentExchange::Outcome::kRefused, nullptr, refusal};
    if (refuses_bulk && request.shape.is_bulk()) return Answer({}, SNMP_ERR_GENERR);
    return TableAnswer(request);
  };
  const struct {
    std::chrono::seconds wait;  // before the pass
    bool refuses_bulk;
    const char* refusal;
    AgentState state;
    std::time_t since;
    std::time_t rest_until;
  } passes[] = {
      {0s, true, nullptr, AgentState::kAnswering, start, start + 60},
      {60s, false, nullptr, AgentState::kAnswering, start, 0},
      {10s, false, "port unreachable", AgentState::kFailing, start + 70, 0},
      {10s, false, "another cause", AgentState::kFailing, start + 70, 0},
      {10s, false, nullptr, AgentState::kAnswering, start + 90, 0},
  };
  int row = 0;
  for (const auto& pass : passes) {
    ++row;
    rig.clock.Advance(pass.wait);
    refuses_bulk = pass.refuses_bulk;
    refusal = pass.refusal;
    rig.Pass();
    const DriverFigures figures = rig.poller.Figures();
    EXPECT_EQ(figures.max_repetitions, 10) << "row " << row;
    EXPECT_EQ(figures.agent, pass.state) << "row " << row;
    EXPECT_EQ(figures.agent_since, pass.since) << "row " << row;
    EXPECT_EQ(figures.bulk_rest_until, pass.rest_until) << "row " << row;
  }
}

// New settings end a pass facing a silent agent at once; the next pass opens its session with
// them and finds the agent's engine again, while a pass with the same settings keeps the engine.
TEST(Poller, SettingsChangedMidPassEndASilentPassAndTakeEffectNext) {
  Rig rig;
  rig.script = [&](const ScriptedOpener::Request&) {
    if (rig.opener.requests().size() == 3) {
      rig.poller.UseAccess(Settings(R"("community":"second","timeout_seconds":"0.5")"));
    }
    return Silence();
  };
  EXPECT_EQ(rig.Pass(), Walked::kIncomplete);
  EXPECT_EQ(rig.opener.requests().size(), 3u) << "the pass ends with the exchange that saw the change";
  rig.script = TableAnswer;
  EXPECT_EQ(rig.Pass(), Walked::kComplete);
  EXPECT_EQ(rig.Pass(), Walked::kComplete);
  const auto& opened = rig.opener.opened();
  ASSERT_EQ(opened.size(), 3u);
  EXPECT_EQ(opened[0].community, "qondel");
  EXPECT_EQ(opened[0].timeout_us, 10 * 1000 * 1000);
  EXPECT_FALSE(opened[0].engine_known);
  EXPECT_EQ(opened[0].clock, &rig.clock) << "a session is timed by its poller's clock";
  EXPECT_EQ(opened[1].community, "second");
  EXPECT_EQ(opened[1].timeout_us, 500 * 1000);
  EXPECT_FALSE(opened[1].engine_known) << "other settings may reach another agent";
  EXPECT_EQ(opened[2].community, "second");
  EXPECT_TRUE(opened[2].engine_known);
  EXPECT_EQ(rig.opener.discoveries(), 2);
}

// A notification during the pass makes the next pause end at once (several make one); during the
// pause, it ends that pause. Time moves only by the pauses that run their course.
TEST(Poller, NotificationEndsThePauseOrSkipsTheNextOne) {
  Rig rig;
  int passes = 0;
  rig.poller.Run([&] {
    ++passes;
    rig.Pass();
    if (passes == 1) {
      EXPECT_EQ(rig.poller.Notify(), std::nullopt);
      rig.clock.Advance(1s);
      EXPECT_EQ(rig.poller.Notify(), std::nullopt);
    }
    if (passes == 3) rig.poller.Stop();
  });
  EXPECT_EQ(passes, 3);
  EXPECT_EQ(rig.clock.nudged_pauses(), 1) << "two notifications in one pass start one more pass, not two";
  EXPECT_THAT(rig.clock.pauses(), ElementsAre(5000ms));
  EXPECT_EQ(rig.poller.Figures().notifications.passes, 2u);
}

// At most one notified pass a second; a stopping poller takes none. Each drop is counted by cause.
TEST(Poller, NotificationsStartAtMostOnePassASecond) {
  const struct {
    std::chrono::milliseconds after;  // since the previous notification
    std::optional<NotificationDrop> dropped;
  } rows[] = {
      {0ms, std::nullopt},
      {999ms, NotificationDrop::kTooSoon},
      {1ms, std::nullopt},  // a second after the last one taken
      {500ms, NotificationDrop::kTooSoon},
      {1000ms, std::nullopt},
  };
  Rig rig;
  for (const auto& row : rows) {
    rig.clock.Advance(row.after);
    EXPECT_EQ(rig.poller.Notify(), row.dropped) << row.after.count();
  }
  rig.poller.Stop();
  EXPECT_EQ(rig.poller.Notify(), NotificationDrop::kStopping);
  const NotificationFigures figures = rig.poller.Figures().notifications;
  EXPECT_EQ(figures.passes, 3u);
  EXPECT_EQ(figures.dropped[static_cast<int>(NotificationDrop::kTooSoon)], 2u);
  EXPECT_EQ(figures.dropped[static_cast<int>(NotificationDrop::kStopping)], 1u);
}

TEST(RealPollClock, NudgeEndsAPauseOfAnHourAndIsTakenByIt) {
  RealPollClock clock;
  SamplingStop stop;
  stop.Nudge();
  EXPECT_FALSE(clock.Pause(std::chrono::hours(1), stop));
  EXPECT_FALSE(stop.TakeNudge()) << "the pause took the nudge";
  stop.Raise();
  stop.Nudge();
  EXPECT_TRUE(clock.Pause(std::chrono::hours(1), stop)) << "a raised stop wins over a nudge";
}

}  // namespace
}  // namespace qiraoid
