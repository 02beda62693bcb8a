// Failed password checks told at most once an interval on a clock of the test's own: a flood is
// one line with its count when its window ends, the next window opens only with a next failure,
// and a window still open is told as the server ends.
#include <chrono>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "exporter/failure_report.h"

namespace qiraoid {
namespace {

using Clock = FailureReport::Clock;
using std::chrono::seconds;

const Clock::time_point kStart{seconds(1000)};

TEST(FailureReport, AFloodIsOneLineAMinuteWithItsCount) {
  FailureReport report(seconds(60));
  EXPECT_EQ(report.Failed(kStart), kStart + seconds(60)) << "the first failure opens the window";
  for (int each = 1; each < 30; ++each) EXPECT_EQ(report.Failed(kStart + seconds(each)), std::nullopt) << each;
  EXPECT_EQ(report.Due(kStart + seconds(59)), "") << "told before the minute ended";
  EXPECT_EQ(report.Due(kStart + seconds(60)), "basic authentication: 30 failed password checks in the last 60 s");
  EXPECT_EQ(report.Due(kStart + seconds(61)), "") << "told twice";

  // Quiet for ten minutes, then one more: a window of its own, told alone.
  const Clock::time_point later = kStart + seconds(660);
  EXPECT_EQ(report.Failed(later), later + seconds(60));
  EXPECT_EQ(report.Rest(later + seconds(12)), "basic authentication: 1 failed password check in the last 12 s");
  EXPECT_EQ(report.Rest(later + seconds(13)), "") << "told twice";
  EXPECT_EQ(report.Due(later + seconds(120)), "");
}

}  // namespace
}  // namespace qiraoid
