// What a reload makes of a running configuration and a new one: which devices go, come, are given
// their settings again or made anew.
#include "runner/run/config_changes.h"

#include <gtest/gtest.h>

#include "runner/config/run_config.h"

namespace qiraoid {
namespace {

// Wraps comma-separated device objects in a whole configuration and runs it through
// ParseRunConfig, so the comparison gets entries as the parser builds them.
std::vector<DeviceConfig> Devices(const std::string& devices) {
  return ParseRunConfig("{\"devices\": [" + devices + "]}", "test.json", AgentUse::kRequired);
}

// Each row compares one new configuration with the same running device. The id decides whether it
// is the same device: going from 1 to 2 is a removal and an addition. Under the same id, a changed
// or added appSetting key only resets the device, while a lost key, another agent or another
// address renews it.
TEST(ConfigChanges, EachDeviceGoesWhereItsChangeAllows) {
  const std::string running =
      R"({"id": 1, "agent": "udp:127.0.0.1:161", "address": 1, "appSetting": {"b_mode": "2", "max_repetitions": 10}})";
  const struct {
    const char* name;
    std::string wanted;
    // Expected ids per list. A device belongs to one outcome only, so a row with a reset leaves
    // renewed empty and unchanged at 0.
    std::vector<uint32_t> removed, added, reset, renewed;
    std::size_t unchanged;
  } rows[] = {
      {"the same entry", running, {}, {}, {}, {}, 1},
      {"a setting's value",
       R"({"id": 1, "agent": "udp:127.0.0.1:161", "address": 1, "appSetting": {"b_mode": "2", "max_repetitions": 20}})",
       {},
       {},
       {1},
       {},
       0},
      {"a key added",
       R"({"id": 1, "agent": "udp:127.0.0.1:161", "address": 1, "appSetting": {"b_mode": "2", "max_repetitions": 10, "retries": 2}})",
       {},
       {},
       {1},
       {},
       0},
      {"a key removed",
       R"({"id": 1, "agent": "udp:127.0.0.1:161", "address": 1, "appSetting": {"b_mode": "2"}})",
       {},
       {},
       {},
       {1},
       0},
      {"appSetting removed", R"({"id": 1, "agent": "udp:127.0.0.1:161", "address": 1})", {}, {}, {}, {1}, 0},
      {"another agent",
       R"({"id": 1, "agent": "udp:127.0.0.1:162", "address": 1, "appSetting": {"b_mode": "2", "max_repetitions": 10}})",
       {},
       {},
       {},
       {1},
       0},
      {"another address",
       R"({"id": 1, "agent": "udp:127.0.0.1:161", "address": 2, "appSetting": {"b_mode": "2", "max_repetitions": 10}})",
       {},
       {},
       {},
       {1},
       0},
      {"another id",
       R"({"id": 2, "agent": "udp:127.0.0.1:161", "address": 1, "appSetting": {"b_mode": "2", "max_repetitions": 10}})",
       {1},
       {2},
       {},
       {},
       0},
  };
  for (const auto& row : rows) {
    // The running configuration goes first. Swapped, the row with an added key would look like a
    // removed one and expect the wrong list.
    const ConfigChanges changes = CompareConfigs(Devices(running), Devices(row.wanted));
    EXPECT_EQ(changes.removed, row.removed) << row.name;
    EXPECT_EQ(DeviceIds(changes.added), row.added) << row.name;
    EXPECT_EQ(DeviceIds(changes.reset), row.reset) << row.name;
    EXPECT_EQ(DeviceIds(changes.renewed), row.renewed) << row.name;
    EXPECT_EQ(changes.unchanged, row.unchanged) << row.name;
  }
}

// Ids are deliberately out of numeric order, so a sorted result would fail: removed keeps the
// running order 5, 3 (not 3, 5) and added the new order 9, 7. Device 4 moves from last to second
// with the same entry and still counts as unchanged, so position alone is no change.
TEST(ConfigChanges, ListsFollowTheirConfigurationsOrderAndTheSummaryCountsThem) {
  const ConfigChanges changes =
      CompareConfigs(Devices(R"({"id": 5, "agent": "a:161", "address": 1}, {"id": 3, "agent": "a:161", "address": 1},
                 {"id": 4, "agent": "a:161", "address": 1})"),
                     Devices(R"({"id": 9, "agent": "a:161", "address": 1}, {"id": 4, "agent": "a:161", "address": 1},
                 {"id": 7, "agent": "a:161", "address": 1})"));
  EXPECT_EQ(changes.removed, (std::vector<uint32_t>{5, 3}));
  EXPECT_EQ(DeviceIds(changes.added), (std::vector<uint32_t>{9, 7}));
  EXPECT_EQ(ChangesSummary(changes), "2 added, 2 removed, 0 given new settings, 0 made anew, 1 unchanged");
}

}  // namespace
}  // namespace qiraoid
