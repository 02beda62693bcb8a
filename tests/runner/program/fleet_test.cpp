// zrmhost run --metrics serving a fleet a device at a time, with the real plug-in and the cabinet
// simulator: /probe?target=ID tells that device's own lines of /metrics (a device whose agent
// fails too) and refuses a query that names no device; /sd lists the devices with their labels and
// addresses and follows a reload; --no-collector-devices leaves /metrics to the runner's figures
// while /probe still serves each device.
#include <chrono>
#include <csignal>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <json/reader.h>
#include <gtest/gtest.h>

#include "tests/support/absent_agent.h"
#include "tests/support/cabinet_agent.h"
#include "tests/support/http_client.h"
#include "tests/support/metrics_runner.h"
#include "tests/support/subprocess.h"

namespace {

const char kPlainText[] = "text/plain; charset=utf-8";

std::string Device(int id, const std::string& agent, int address, const std::string& labels = "{}") {
  return "{\"id\": " + std::to_string(id) + ", \"agent\": \"" + agent + "\", \"address\": " + std::to_string(address) +
         ", \"labels\": " + labels + ", \"appSetting\": {\"b_mode\": \"2\", \"max_repetitions\": 100}}";
}

// The page's lines without their values: the heads, and each series by name and labels.
std::vector<std::string> Series(const std::string& page) {
  std::vector<std::string> series;
  for (const std::string& line : Lines(page)) series.push_back(line[0] == '#' ? line : line.substr(0, line.rfind(' ')));
  return series;
}

// What of /metrics a probe of the device should tell: every head before the runner's own
// families, and the device's series.
std::vector<std::string> DeviceSeries(const std::string& page, int id) {
  const std::string mine = "{device=\"" + std::to_string(id) + "\"";
  std::vector<std::string> series;
  for (const std::string& line : Series(page.substr(0, page.find("# HELP qiraoid_build_info ")))) {
    if (line[0] == '#' || line.find(mine) != std::string::npos) series.push_back(line);
  }
  return series;
}

HttpAnswer Probe(const MetricsRunner& runner, const std::string& query) {
  return HttpRequest(runner.port(), "GET", "/probe" + query);
}

// Device 12's agent answers; nothing listens at device 13's.
class FleetTest : public ::testing::Test {
 protected:
  FleetTest() {
    agent_.SetColumns(4, {{1, "231.4"}});
    runner_ = std::make_unique<MetricsRunner>(std::vector<std::string>{
        Device(12, agent_.address(), 4, R"({"name": "Cabinet A-3", "site": "north"})"), Device(13, refusing_, 5)});
  }

  CabinetAgent agent_;
  const std::string refusing_ = absent_agent::LoopbackAddress(AF_INET, absent_agent::ClosedUdpPort());
  std::unique_ptr<MetricsRunner> runner_;
};

TEST_F(FleetTest, AProbeTellsTheDevicesOwnSeriesOfTheMetricsPageEvenWhileItsAgentFails) {
  ASSERT_NE(runner_->AwaitSample(R"(qiraoid_agent_answering{device="13"})", "0"), "");
  const std::string page =
      runner_->AwaitSample(R"(qiraoid_last_round_timestamp_seconds{device="12",name="Cabinet A-3",site="north"})");
  ASSERT_NE(page, "");
  for (const int id : {12, 13}) {
    HttpAnswer probe = Probe(*runner_, "?target=" + std::to_string(id));
    EXPECT_EQ(probe.status, 200) << id;
    EXPECT_EQ(probe.headers["content-type"], "text/plain; version=0.0.4; charset=utf-8");
    EXPECT_EQ(Series(probe.body), DeviceSeries(page, id)) << probe.body;
    EXPECT_EQ(probe.body.find(id == 12 ? "{device=\"13\"" : "{device=\"12\""), std::string::npos);
  }
  EXPECT_EQ(SampleValue(Probe(*runner_, "?target=13").body, R"(qiraoid_agent_answering{device="13"})"), "0");
  EXPECT_EQ(SampleValue(Probe(*runner_, "?target=12").body,
                        R"(qiraoid_cabinet_value{device="12",name="Cabinet A-3",site="north",column="1"})"),
            "231.4");
  HttpAnswer zipped = HttpRequest(runner_->port(), "GET", "/probe?target=12", {{"Accept-Encoding", "gzip"}});
  EXPECT_EQ(zipped.status, 200);
  EXPECT_EQ(zipped.headers["content-encoding"], "gzip");
}

// 404 for an id the run has not, 400 for a query that names no device id; each in a line of text.
TEST_F(FleetTest, AProbeOfNoDeviceIsRefusedInALine) {
  const struct {
    const char* query;
    int status;
  } cases[] = {
      {"?target=14", 404},
      {"?target=0", 404},
      {"?target=4294967295", 404},
      {"", 400},
      {"?", 400},
      {"?target=", 400},
      {"?device=12", 400},
      {"?target=012", 400},
      {"?target=+12", 400},
      {"?target=12a", 400},
      {"?target=4294967308", 400},
      {"?target=-12", 400},
      {"?target=127.0.0.1%3A9116", 400},
  };
  for (const auto& test : cases) {
    HttpAnswer answer = Probe(*runner_, test.query);
    EXPECT_EQ(answer.status, test.status) << test.query;
    EXPECT_EQ(answer.headers["content-type"], kPlainText) << test.query;
    EXPECT_EQ(answer.body.find('\n'), answer.body.size() - 1) << test.query << ": " << answer.body;
  }
  EXPECT_EQ(Probe(*runner_, "?target=14").body, "no device 14 runs here\n");
  EXPECT_EQ(Probe(*runner_, "?target=%31%32").status, 200);
}

// Each device's target group, in the configuration's order, as it stands after each reload.
std::vector<std::string> Groups(const MetricsRunner& runner) {
  HttpAnswer answer = HttpRequest(runner.port(), "GET", "/sd");
  EXPECT_EQ(answer.headers["content-type"], "application/json");
  Json::Value list;
  std::string errors;
  const std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
  EXPECT_TRUE(reader->parse(answer.body.data(), answer.body.data() + answer.body.size(), &list, &errors)) << errors;
  std::vector<std::string> groups;
  for (const Json::Value& group : list) {
    std::string text = group["targets"].size() == 1 ? group["targets"][0].asString() : "?";
    for (const std::string& name : group["labels"].getMemberNames())
      text += " " + name + "=" + group["labels"][name].asString();
    groups.push_back(text);
  }
  return groups;
}

TEST_F(FleetTest, DiscoveryListsTheDevicesWithTheirLabelsAndFollowsAReload) {
  EXPECT_EQ(Groups(*runner_),
            (std::vector<std::string>{
                "12 __meta_qiraoid_address=4 __meta_qiraoid_agent=" + agent_.address() + " name=Cabinet A-3 site=north",
                "13 __meta_qiraoid_address=5 __meta_qiraoid_agent=" + refusing_}));
  runner_->Rewrite({Device(15, agent_.address(), 4, R"({"site": "south"})"),
                    Device(12, agent_.address(), 4, R"({"name": "Cabinet A-4"})")});
  runner_->process().Signal(SIGHUP);
  ASSERT_NE(runner_->AwaitError("level=info msg=\"reloaded "), "") << runner_->process().ErrorSoFar();
  EXPECT_EQ(Groups(*runner_),
            (std::vector<std::string>{
                "15 __meta_qiraoid_address=4 __meta_qiraoid_agent=" + agent_.address() + " site=south",
                "12 __meta_qiraoid_address=4 __meta_qiraoid_agent=" + agent_.address() + " name=Cabinet A-4"}));
  EXPECT_EQ(Probe(*runner_, "?target=13").status, 404);
  EXPECT_NE(SampleValue(Probe(*runner_, "?target=15").body, R"(qiraoid_rounds_total{device="15",site="south"})"), "");
}

TEST(FleetMetricsTest, WithoutTheDevicesCollectorTheMetricsPageTellsTheRunnerAloneAndProbesTheDevices) {
  CabinetAgent agent;
  MetricsRunner runner({Device(12, agent.address(), 4)}, {"--no-collector-devices"});
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  while (SampleValue(Probe(runner, "?target=12").body, R"(qiraoid_rounds_total{device="12"})") == "0" &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  const std::string probe = Probe(runner, "?target=12").body;
  EXPECT_EQ(LinesStartingWith(probe, R"(qiraoid_cabinet_value{device="12",)"), 1397u) << probe.substr(0, 2000);
  const std::string page = runner.Scrape();
  EXPECT_EQ(page.find("device="), std::string::npos) << page;
  EXPECT_EQ(page.find("qiraoid_cabinet_value"), std::string::npos);
  EXPECT_EQ(page.find("qiraoid_rounds_total"), std::string::npos);
  EXPECT_EQ(page.rfind("# HELP qiraoid_build_info ", 0), 0u) << page;
  EXPECT_NE(SampleValue(page, "process_open_fds"), "");
  EXPECT_EQ(HttpRequest(runner.port(), "GET", "/sd").status, 200);
}

}  // namespace
