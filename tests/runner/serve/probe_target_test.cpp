// Which device a probe's query names: one spelling per id, and a reason for every other query.
#include <cstdint>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "runner/serve/probe_target.h"

namespace qiraoid {
namespace {

const std::string kNoTarget = "no target: ask for /probe?target=ID, ID a device's id\n";
const std::string kNotAnId =
    "the target is not a device id: a whole number in 0-4294967295, in decimal without leading zeros\n";

TEST(ProbeTarget, OneSpellingPerIdAndAReasonForAnythingElse) {
  const struct {
    const char* query;
    std::optional<uint32_t> id;
    const std::string& problem;
  } cases[] = {
      {"target=12", 12, ""},
      {"target=0", 0, ""},
      {"target=4294967295", 4294967295u, ""},
      {"target=%31%32", 12, ""},  // percent-encoded digits are the same digits
      {"module=x&target=12&target=13", 12, ""},
      {"", std::nullopt, kNoTarget},
      {"targets=12", std::nullopt, kNoTarget},
      {"target=%", std::nullopt, kNoTarget},  // a pair that does not decode is no pair
      {"target=", std::nullopt, kNotAnId},
      {"target", std::nullopt, kNotAnId},
      {"target=012", std::nullopt, kNotAnId},
      {"target=00", std::nullopt, kNotAnId},
      {"target=+12", std::nullopt, kNotAnId},
      {"target=-1", std::nullopt, kNotAnId},
      {"target=12x", std::nullopt, kNotAnId},
      {"target=1%202", std::nullopt, kNotAnId},
      {"target=0x0c", std::nullopt, kNotAnId},
      {"target=4294967296", std::nullopt, kNotAnId},
      {"target=99999999999999999999999", std::nullopt, kNotAnId},
      {"target=127.0.0.1:9116", std::nullopt, kNotAnId},
  };
  for (const auto& test : cases) {
    const ProbeTarget target = ProbeTargetOf(test.query);
    EXPECT_EQ(target.id, test.id) << test.query;
    EXPECT_EQ(target.problem, test.problem) << test.query;
  }
}

}  // namespace
}  // namespace qiraoid
