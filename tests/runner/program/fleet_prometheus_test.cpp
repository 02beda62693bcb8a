// A real Prometheus scraping a fleet one cabinet per target with the exporter guide's own
// configuration (read from the guide, so the two cannot part): it finds the devices at /sd and
// scrapes each through /probe; every device is up, a failing agent's too, each cabinet's series
// carry its id as instance and its labels once; a target that is no device is down; a device a
// reload adds becomes a target without touching Prometheus. The guide's guarded fleet too, behind
// the certificates its recipe makes and its web configuration. Skipped only when it is not installed.
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/absent_agent.h"
#include "tests/support/cabinet_agent.h"
#include "tests/support/metrics_runner.h"
#include "tests/support/prometheus_server.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/subprocess.h"

namespace {

// The text of the guide's first block opening with `open` after the heading, past `open` itself
// ("" when there is none).
std::string GuideBlock(const std::string& heading, const std::string& open) {
  std::ifstream in(EXPORTER_GUIDE_PATH);
  std::ostringstream text;
  text << in.rdbuf();
  const std::string guide = text.str();
  const std::size_t section = guide.find("\n" + heading + "\n");
  const std::size_t start = section == std::string::npos ? section : guide.find(open, section);
  if (start == std::string::npos) return "";
  return guide.substr(start + open.size(), guide.find("```", start + open.size()) - start - open.size());
}

// Every `from` in the text made `to`; a failure when there is none.
std::string Replaced(std::string text, const std::vector<std::pair<std::string, std::string>>& replacements) {
  for (const auto& [from, to] : replacements) {
    std::size_t replaced = 0;
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()), ++replaced) {
      text.replace(at, from.size(), to);
    }
    EXPECT_GT(replaced, 0u) << from << " in the guide's block";
  }
  return text;
}

// The guide's configuration's jobs under the heading, its refresh made a second's and its runner
// this test's.
std::string GuideJobs(const std::string& heading, unsigned short port,
                      std::vector<std::pair<std::string, std::string>> more = {}) {
  more.emplace_back("controller.example:9116", "127.0.0.1:" + std::to_string(port));
  more.emplace_back("refresh_interval: 30s", "refresh_interval: 1s");
  return Replaced(GuideBlock(heading, "```yaml\nscrape_configs:\n"), more);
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
  std::string jobs = GuideJobs("## A fleet: one target per cabinet", runner.port());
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

// The guide's recipe makes the CA and the runner's certificate (for 127.0.0.1 in place of the
// guide's address), the guide's web configuration serves them with its user, and the guide's
// guarded jobs, trusting that CA with that user's password, find and scrape every cabinet.
TEST(RunnerPrometheus, ScrapesAGuardedFleetWithTheGuidesCertificatesAndConfiguration) {
  if (::access(kPrometheus, X_OK) != 0) GTEST_SKIP() << kPrometheus << " is not installed";
  ScratchDir dir;
  const std::string recipe = GuideBlock("### Certificates: a CA of your own", "```\n");
  ASSERT_NE(recipe.find("openssl x509 -req"), std::string::npos) << recipe;
  const ProcessResult made = RunProcess(
      {"/bin/bash", "-euc", "cd \"$1\" && " + Replaced(recipe, {{"192.0.2.10", "127.0.0.1"}}), "recipe", dir.path()});
  ASSERT_EQ(made.exit_code, 0) << made.err;
  const std::string web = GuideBlock("### Certificates: a CA of your own", "```yaml\n");
  ASSERT_NE(web.find("cert_file: metrics.crt"), std::string::npos) << web;
  dir.Write("web.yml", web);
  dir.Write("cabinets.password", "example\n");

  CabinetAgent agent;
  MetricsRunner runner({Device(12, agent.address(), R"({"site": "north"})")},
                       {"--no-collector-devices", "--web-config", dir.path() + "/web.yml"});
  Prometheus prometheus(GuideJobs("### A guarded fleet", runner.port(), {{"/etc/prometheus/", dir.path() + "/"}}));
  EXPECT_TRUE(prometheus.Await(R"(up{job="cabinet-probes",instance="12",site="north"})", "1")) << prometheus.Log();
  EXPECT_TRUE(prometheus.Await(R"(qiraoid_rounds_total{job="cabinet-probes",instance="12"} > 0)"));
  EXPECT_TRUE(prometheus.Await(R"(up{job="cabinets"})", "1"));
}

}  // namespace
