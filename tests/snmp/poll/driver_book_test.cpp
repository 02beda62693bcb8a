// The driver's book of figures: each count in the device's totals and in the pass under way, which
// becomes the last pass's only when it ends; the agent's state with the time it last changed; the
// notifications apart from the passes; the watcher told until it is unset; and copies taken on
// other threads whole while the sampling thread and a listener count.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <future>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "snmp/poll/driver_book.h"

namespace qiraoid {
namespace {

using std::chrono::milliseconds;
using Figures = std::map<std::string, double>;

// A pass's figures by their JSON keys; the totals' without the gauges, which the pages read from
// the last pass.
Figures Listed(const PassFigures& figures, bool counters_only = false) {
  Figures listed;
// Expands once per entry of QIRAOID_PASS_FIGURES, so a figure added there is listed here too and
// has to appear in the expected maps below. The cast to double lets integer counts and fractional
// seconds share one map.
#define QIRAOID_LIST_FIGURE(field, type, json_key, metric, metric_type, help) \
  if (!counters_only || MetricType::metric_type == MetricType::kCounter) {    \
    listed[json_key] = static_cast<double>(figures.field);                    \
  }
  QIRAOID_PASS_FIGURES(QIRAOID_LIST_FIGURE)
#undef QIRAOID_LIST_FIGURE
  return listed;
}

TEST(DriverBook, APassCountsIntoTheTotalsAndBecomesTheLastPassWhenItEnds) {
  DriverBook book;
  book.BeginPass();
  book.CountStartedPass();
  book.CountRequest();
  book.CountRequest();
  book.CountRetransmissions(3);
  book.CountSilence();
  book.CountBulkGiveUp();
  book.SetBulkRepetitions(10);
  DriverFigures during = book.Copy();
  EXPECT_EQ(during.passes, 0u);
  EXPECT_EQ(during.passes_started, 1u) << "a pass under way shows as started";
  // The 10 bulk repetitions and the seconds are missing here because they are gauges; a counter
  // would be listed even at zero.
  EXPECT_EQ(Listed(during.totals, true),
            (Figures{{"requests", 2}, {"retransmissions", 3}, {"silences", 1}, {"bulk_give_ups", 1}}));
  EXPECT_EQ(Listed(during.last_pass), Listed(PassFigures())) << "no pass has ended";
  book.EndPass(milliseconds(1500));

  const Figures first = {{"requests", 2},      {"retransmissions", 3},   {"silences", 1},
                         {"bulk_give_ups", 1}, {"bulk_repetitions", 10}, {"seconds", 1.5}};
  EXPECT_EQ(Listed(book.Copy().last_pass), first);

  book.BeginPass();
  book.CountStartedPass();
  book.CountRequest();
  // Zero differs from the first pass's 10, so a value left over from that pass would show in the
  // final comparison.
  book.SetBulkRepetitions(0);
  during = book.Copy();
  EXPECT_EQ(during.passes, 1u);
  EXPECT_EQ(during.passes_started, 2u);
  EXPECT_EQ(Listed(during.last_pass), first) << "the last ended pass, while the next one runs";
  // 2 + 1, read before EndPass: a request enters the totals when it is counted, not when its pass
  // ends.
  EXPECT_EQ(during.totals.requests, 3u);
  book.EndPass(milliseconds(250));

  const DriverFigures after = book.Copy();
  EXPECT_EQ(after.passes, 2u);
  EXPECT_EQ(Listed(after.last_pass), (Figures{{"requests", 1},
                                              {"retransmissions", 0},
                                              {"silences", 0},
                                              {"bulk_give_ups", 0},
                                              {"bulk_repetitions", 0},
                                              {"seconds", 0.25}}))
      << "the pass's own share, not the first pass's carried on";
  EXPECT_EQ(Listed(after.totals, true),
            (Figures{{"requests", 3}, {"retransmissions", 3}, {"silences", 1}, {"bulk_give_ups", 1}}));
  // Checked apart because Listed leaves gauges out of the totals; the durations still add up
  // there, 1.5 + 0.25.
  EXPECT_DOUBLE_EQ(after.totals.seconds, 1.75);
}

TEST(DriverBook, TheAgentsStateStartsWhenItChanges) {
  DriverBook book;
  EXPECT_EQ(book.Copy().agent, AgentState::kUnknown);
  // The steps run on one book, so each depends on the state left by the one before. The start time
  // moves only when the state flips: at 260 the cause is replaced but the time stays 200, and the
  // recovery at 300 empties the cause.
  const struct {
    std::optional<std::string> cause;
    std::time_t now;
    AgentState state;
    std::time_t since;
  } steps[] = {
      {std::nullopt, 100, AgentState::kAnswering, 100},  // first told
      {std::nullopt, 160, AgentState::kAnswering, 100},   {"no answer", 200, AgentState::kFailing, 200},
      {"error status 5", 260, AgentState::kFailing, 200},  // another cause, still failing
      {std::nullopt, 300, AgentState::kAnswering, 300},
  };
  for (const auto& step : steps) {
    book.SetAgent(step.cause, step.now);
    const DriverFigures figures = book.Copy();
    EXPECT_EQ(figures.agent, step.state) << step.now;
    EXPECT_EQ(figures.cause, step.cause.value_or("")) << step.now;
    EXPECT_EQ(figures.agent_since, step.since) << step.now;
  }
}

TEST(DriverBook, CountsEachNotificationDropUnderItsCauseApartFromThePasses) {
  DriverBook book;
  book.SetListening(true, false);
  // Cause 0 is counted once, cause 1 twice and so on, so a drop booked under a neighbouring cause
  // gives a wrong number in both places. The casts rely on the causes being numbered from 0
  // without gaps.
  for (int cause = 0; cause < kNotificationDrops; ++cause) {
    for (int count = 0; count <= cause; ++count) book.CountDroppedNotification(static_cast<NotificationDrop>(cause));
  }
  book.CountNotifiedPass();
  // A whole pass runs after the notifications were counted; their figures must neither be reset by
  // its start nor grow by its end.
  book.BeginPass();
  book.EndPass(milliseconds(1));
  const NotificationFigures notifications = book.Copy().notifications;
  EXPECT_TRUE(notifications.listening);
  EXPECT_FALSE(notifications.open);
  EXPECT_EQ(notifications.passes, 1u);
  for (int cause = 0; cause < kNotificationDrops; ++cause) {
    EXPECT_EQ(notifications.dropped[cause], static_cast<uint64_t>(cause + 1)) << "cause " << cause;
  }
}

// Runs on whichever thread calls Tell, hence the atomics. Only the call that finds the count at 0
// fills the plain member and then sets the promise; a second set_value would throw. The test reads
// that member after joining the sampling thread, so the read cannot race with the write.
class Recorder : public DriverWatcher {
 public:
  void OnAgentChange(const AgentChange& change) override {
    EXPECT_FALSE(gone.load()) << "told after Watch(nullptr) returned";
    if (told.fetch_add(1) == 0) {
      first = change;
      first_told.set_value();
    }
  }

  std::atomic<bool> gone{false};
  std::atomic<int> told{0};
  AgentChange first;
  std::promise<void> first_told;
};

TEST(DriverBook, TellsTheWatcherUntilItIsUnset) {
  DriverBook book;
  AgentChange change;
  change.device = 12;
  change.state = AgentState::kFailing;
  change.cause = "no answer";
  book.Tell(change);  // no watcher yet: nobody to tell

  Recorder recorder;
  book.Watch(&recorder);
  std::atomic<bool> done{false};
  std::thread sampling([&] {
    while (!done.load()) book.Tell(change);
  });
  // Without this wait the watcher could be unset before the thread had told anything, and the
  // checks on the first change would have nothing to read.
  recorder.first_told.get_future().wait();
  // The unset has to wait out a call already under way in the other thread. Once it returns, the
  // owner may destroy the watcher, which is what the flag set next stands for.
  book.Watch(nullptr);
  recorder.gone = true;  // a call from here on was made after the unset
  // Taken while the other thread is still telling, so any call that slips through between here and
  // the join makes the final comparison fail.
  const int told = recorder.told.load();
  book.Tell(change);
  done = true;
  sampling.join();

  EXPECT_EQ(recorder.first.device, 12u);
  EXPECT_EQ(recorder.first.cause, "no answer");
  EXPECT_EQ(recorder.told.load(), told);
}

// The sampling thread counts passes, a listener notifications, while a page copies the figures:
// every copy is of whole calls, and nothing counted is lost.
TEST(DriverBook, CopiesOnOtherThreadsSeeWholeCounts) {
  constexpr int kPasses = 2000;
  DriverBook book;
  std::atomic<bool> done{false};
  // The checks compare fields within one copy. With k passes ended and the next one halfway, a
  // copy holds k passes, k + 1 started and 2k + 1 requests, inside the bounds 2k and 2k + 2. A
  // failed ASSERT returns from this lambda only, so the joins below still happen.
  std::thread reader([&] {
    while (!done.load()) {
      const DriverFigures figures = book.Copy();
      ASSERT_LE(figures.passes, figures.passes_started);
      ASSERT_GE(figures.totals.requests, 2 * figures.passes) << "an ended pass counted both its requests";
      ASSERT_LE(figures.totals.requests, 2 * figures.passes_started);
      // Until a pass has ended, the last pass's figures are still zero, so the first condition
      // lets those copies through.
      ASSERT_TRUE(figures.passes == 0 || figures.last_pass.requests == 2) << figures.last_pass.requests;
    }
  });
  std::thread listener([&] {
    for (int notification = 0; notification < kPasses; ++notification) {
      book.CountNotifiedPass();
      book.CountDroppedNotification(NotificationDrop::kTooSoon);
    }
  });
  // The order matters to the reader: a request counted before its pass was marked as started would
  // break the upper bound of two requests per started pass.
  for (int pass = 0; pass < kPasses; ++pass) {
    book.BeginPass();
    book.CountStartedPass();
    book.CountRequest();
    book.CountRequest();
    book.EndPass(milliseconds(1));
  }
  // The listener ends by itself, the reader only when told, so the flag is raised after all
  // counting is over and the reader copies throughout.
  listener.join();
  done = true;
  reader.join();
  const DriverFigures figures = book.Copy();
  // Exact totals, 2000 passes and 4000 requests: an increment lost between the two counting
  // threads would leave one of these sums short.
  EXPECT_EQ(figures.passes, static_cast<uint64_t>(kPasses));
  EXPECT_EQ(figures.totals.requests, static_cast<uint64_t>(2 * kPasses));
  EXPECT_EQ(figures.notifications.passes, static_cast<uint64_t>(kPasses));
  EXPECT_EQ(figures.notifications.dropped[static_cast<int>(NotificationDrop::kTooSoon)],
            static_cast<uint64_t>(kPasses));
}

}  // namespace
}  // namespace qiraoid
