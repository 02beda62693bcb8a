// The devices' discovery as Prometheus' HTTP service discovery reads it: a JSON list with a target
// group per device, its target the id, its labels the configuration's and the meta labels.
#include <memory>
#include <string>

#include <json/reader.h>
#include <gtest/gtest.h>

#include "runner/prometheus/discovery_page.h"

namespace qiraoid {
namespace {

Json::Value Parsed(const std::string& text) {
  Json::Value value;
  std::string errors;
  const std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
  EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &value, &errors)) << errors << text;
  return value;
}

DeviceMetrics Device(uint32_t id, const std::string& agent, const std::string& address, DeviceLabels labels) {
  DeviceMetrics device;
  device.id = id;
  device.agent = agent;
  device.address = address;
  device.labels = std::move(labels);
  return device;
}

TEST(DiscoveryPage, AGroupPerDeviceWithItsLabelsAndMetaLabels) {
  const Json::Value groups = Parsed(DiscoveryPage({
      Device(12, "udp:192.0.2.10:161", "4", {{"name", "Cabinet \"A-3\" 第一"}, {"site", "north"}}),
      Device(7, "tcp:cabinet-2", "0", {}),
  }));
  ASSERT_TRUE(groups.isArray());
  ASSERT_EQ(groups.size(), 2u);
  const Json::Value& first = groups[0];
  EXPECT_EQ(first.getMemberNames(), (std::vector<std::string>{"labels", "targets"}));
  ASSERT_EQ(first["targets"].size(), 1u);
  EXPECT_EQ(first["targets"][0], "12");
  EXPECT_EQ(first["labels"].getMemberNames(),
            (std::vector<std::string>{"__meta_qiraoid_address", "__meta_qiraoid_agent", "name", "site"}));
  EXPECT_EQ(first["labels"]["name"], "Cabinet \"A-3\" 第一");
  EXPECT_EQ(first["labels"]["site"], "north");
  EXPECT_EQ(first["labels"]["__meta_qiraoid_agent"], "udp:192.0.2.10:161");
  EXPECT_EQ(first["labels"]["__meta_qiraoid_address"], "4");
  EXPECT_EQ(groups[1]["targets"][0], "7");  // in the order given
  EXPECT_EQ(groups[1]["labels"].getMemberNames(),
            (std::vector<std::string>{"__meta_qiraoid_address", "__meta_qiraoid_agent"}));
  EXPECT_EQ(groups[1]["labels"]["__meta_qiraoid_address"], "0");
}

// Prometheus wants a list even when there is nothing to scrape.
TEST(DiscoveryPage, NoDeviceIsAnEmptyList) { EXPECT_EQ(DiscoveryPage({}), "[]\n"); }

}  // namespace
}  // namespace qiraoid
