// A real Prometheus scraping a fleet one cabinet per target with the exporter guide's own
// configuration (read from the guide, so the two cannot part): it finds the devices at /sd and
// scrapes each through /probe; every device is up, a failing agent's too, each cabinet's series
// carry its id as instance and its labels once; a target that is no device is down; a device a
// reload adds becomes a target without touching Prometheus. Skipped only when it is not installed.
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/absent_agent.h"
#include "tests/support/cabinet_agent.h"
#include "tests/support/metrics_runner.h"
#include "tests/support/prometheus_server.h"

namespace {

// The guide's configuration's jobs, its refresh made a second's and its runner this test's.
std::string GuideJobs(unsigned short port) {
  std::ifstream in(EXPORTER_GUIDE_PATH);
  std::ostringstream text;
  text << in.rdbuf();
  const std::string guide = text.str();
  const std::size_t section = guide.find("\n## A fleet: one target per cabinet\n");
  const std::string open = "```yaml\nscrape_configs:\n";
  const std::size_t start = guide.find(open, section);
  if (section == std::string::npos || start == std::string::npos) return "";
  std::string jobs = guide.substr(start + open.size(), guide.find("```", start + open.size()) - start - open.size());
  const auto replace = [&jobs](const std::string& from, const std::string& to) {
    std::size_t replaced = 0;
    for (std::size_t at = jobs.find(from); at != std::string::npos; at = jobs.find(from, at + to.size()), ++replaced) {
      jobs.replace(at, from.size(), to);
    }
    EXPECT_GT(replaced, 0u) << from << " in the guide's configuration";
  };
  replace("controller.example:9116", "127.0.0.1:" + std::to_string(port));
  replace("refresh_interval: 30s", "refresh_interval: 1s");
  return jobs;
}

std::string Device(int id, const std::string& agent, const std::string& labels) {
  return "{\"id\": " + std::to_string(id) + ", \"agent\": \"" + agent + "\", \"address\": 4, \"labels\": " + labels +
         ", \"appSetting\": {\"b_mode\": \"2\", \"max_repetitions\": 100, \"timeout_seconds\": 0.2, \"retries\": 0}}";
}

TEST(RunnerPrometheus, ScrapesEachCabinetAsATargetFoundAtTheDiscoveryAsTheGuideConfiguresIt) {
  if (::access(kPrometheus, X_OK) != 0) GTEST_SKIP() << kPrometheus << " is not installed";
  CabinetAgent agent;
  agent.SetColumns(4, {{5, "123.25"}});
  const std::string refusing = absent_agent::LoopbackAddress(AF_INET, absent_agent::ClosedUdpPort());
  const std::string live = Device(12, agent.address(), R"({"name": "Cabinet A-3", "site": "north"})");
  const std::string failing = Device(13, refusing, "{}");
  MetricsRunner runner({live, failing}, {"--no-collector-devices"});
  std::string jobs = GuideJobs(runner.port());
  ASSERT_NE(jobs.find("  - job_name: cabinet-probes\n"), std::string::npos) << jobs;
  // A target of the probes' job that names no device.
  jobs.insert(jobs.find("    http_sd_configs:\n"), "    static_configs:\n      - targets: ['99']\n");
  Prometheus prometheus(jobs);

  EXPECT_TRUE(prometheus.Await(R"(up{job="cabinet-probes",instance="12",name="Cabinet A-3",site="north"})", "1"))
      << prometheus.Log();
  EXPECT_TRUE(prometheus.Await(R"(up{job="cabinet-probes",instance="13"})", "1"));
  EXPECT_TRUE(prometheus.Await(R"(up{job="cabinet-probes",instance="99"})", "0"));
  EXPECT_TRUE(prometheus.Await(R"(qiraoid_agent_answering{job="cabinet-probes",instance="13",device="13"})", "0"));
  EXPECT_TRUE(prometheus.Await(
      R"(qiraoid_cabinet_value{job="cabinet-probes",instance="12",device="12",name="Cabinet A-3",site="north",column="5"})",
      "123.25"));
  // The cabinet's labels once, not again as exported_ ones (an alarm signal's own name is
  // exported_name on the page itself); the runner's page without cabinets.
  EXPECT_EQ(prometheus.Value(R"(count({job="cabinet-probes",exported_site!=""}))"), "");
  EXPECT_EQ(prometheus.Value(R"(count({job="cabinet-probes",exported_instance!=""}))"), "");
  EXPECT_TRUE(prometheus.Await(R"(qiraoid_build_info{job="cabinets"})", "1"));
  EXPECT_EQ(prometheus.Value(R"(count(qiraoid_rounds_total{job="cabinets"}))"), "");

  runner.Rewrite({live, failing, Device(15, agent.address(), R"({"site": "south"})")});
  runner.process().Signal(SIGHUP);
  EXPECT_TRUE(prometheus.Await(R"(up{job="cabinet-probes",instance="15",site="south"})", "1"));
  EXPECT_TRUE(prometheus.Await(R"(qiraoid_rounds_total{job="cabinet-probes",instance="15",site="south"} > 0)"));
}

}  // namespace
