// The "pass" object of a --json round event as text: every figure in its place, whole numbers as
// they are, fractions with three decimals.
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "runner/lines/agent_event_line.h"

namespace qiraoid {
namespace {

// The arguments follow the order of the JSON keys. The first five share one type, so the compiler
// does not notice two that are swapped.
PassFigures Figures(uint64_t requests, uint64_t retransmissions, uint64_t silences, uint64_t bulk_give_ups,
                    uint64_t bulk_repetitions, double seconds) {
  PassFigures pass;
  pass.requests = requests;
  pass.retransmissions = retransmissions;
  pass.silences = silences;
  pass.bulk_give_ups = bulk_give_ups;
  pass.bulk_repetitions = bulk_repetitions;
  pass.seconds = seconds;
  return pass;
}

// The second row's figures all differ, so a value under the wrong key shows up. UINT64_MAX would
// lose digits if it passed through a double. Seconds are rounded, not cut: 3600.0006 gives
// 3600.001, while 0.1204 gives 0.120 with its last zero kept.
TEST(PassFiguresJson, KeysInOrderWholeNumbersAndThreeDecimals) {
  const struct {
    PassFigures pass;
    const char* json;
  } cases[] = {
      {PassFigures(),
       R"({"requests":0,"retransmissions":0,"silences":0,"bulk_give_ups":0,"bulk_repetitions":0,"seconds":0.000})"},
      {Figures(14, 2, 1, 3, 25, 0.1204),
       R"({"requests":14,"retransmissions":2,"silences":1,"bulk_give_ups":3,"bulk_repetitions":25,"seconds":0.120})"},
      {Figures(UINT64_MAX, 0, 0, 0, 100, 3600.0006),
       R"({"requests":18446744073709551615,"retransmissions":0,"silences":0,"bulk_give_ups":0,"bulk_repetitions":100,"seconds":3600.001})"},
  };
  for (const auto& row : cases) EXPECT_EQ(PassFiguresJson(row.pass), row.json);
}

// The counts are indexed by NotificationDrop, and causes that were not set must still be written,
// as 0. Setting two different counts, 1 and 2, shows whether a cause's name and its index have
// drifted apart.
TEST(NotificationFiguresJson, PassesThenEveryCauseInOrder) {
  NotificationFigures figures;
  figures.passes = 3;
  figures.dropped[static_cast<int>(NotificationDrop::kWrongCredentials)] = 1;
  figures.dropped[static_cast<int>(NotificationDrop::kTooSoon)] = 2;
  EXPECT_EQ(
      NotificationFiguresJson(figures),
      R"({"passes":3,"dropped":{"unknown_sender":0,"wrong_credentials":1,"garbage":0,"stopping":0,"too_soon":2}})");
}

}  // namespace
}  // namespace qiraoid
