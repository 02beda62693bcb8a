// zrmhost run --metrics reloading its configuration, with the real plug-in and the cabinet
// simulator: SIGHUP and POST /-/reload make the devices match the file, leave an unchanged device
// alone, and refuse a broken file whole while everything runs on.
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/absent_agent.h"
#include "tests/support/cabinet_agent.h"
#include "tests/support/event_log.h"
#include "tests/support/http_client.h"
#include "tests/support/metrics_runner.h"

namespace {

std::string Device(int id, const std::string& agent, int address, const std::string& settings) {
  return "{\"id\": " + std::to_string(id) + ", \"agent\": \"" + agent + "\", \"address\": " + std::to_string(address) +
         ", \"appSetting\": {" + settings + "}}";
}

// The requests of each of the device's rounds printed after the first reload event, or all when none.
std::vector<int> RequestsAfterReload(const std::string& out, int device, bool after_reload) {
  std::vector<int> requests;
  bool reloaded = false;
  for (const Json::Value& event : ParseJsonLines(out)) {
    if (event["event"].asString() == "reload") reloaded = true;
    if (event["event"].asString() != "round" || event["device"].asInt() != device) continue;
    if (reloaded == after_reload) requests.push_back(event["pass"]["requests"].asInt());
  }
  return requests;
}

std::vector<int> RoundNumbers(const std::string& out, int device) {
  std::vector<int> numbers;
  for (const Json::Value& round : RoundsOf(ParseJsonLines(out), device)) numbers.push_back(round["round"].asInt());
  return numbers;
}

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

TEST(Reload, SighupMakesTheDevicesMatchTheFileAndABrokenFileChangesNothing) {
  CabinetAgent agent;
  agent.SetColumns(4, {{1, "231.4"}});
  absent_agent::BlackHole silent;
  const std::string silent_device =
      Device(14, silent.address(), 5, R"("b_mode": "1", "timeout_seconds": 0.2, "retries": 0)");
  MetricsRunner runner({Device(12, agent.address(), 4, R"("b_mode": "2")"),
                        Device(13, agent.address(), 4, R"("max_repetitions": 100)"), silent_device},
                       {"--json", "--web-enable-reload"});
  ASSERT_NE(runner.AwaitSample(R"(qiraoid_rounds_total{device="12"})", "2"), "");

  // 13 goes, 15 comes, 12 asks 50 bindings a request instead of one; 14 stays as it is.
  runner.Rewrite({Device(12, agent.address(), 4, R"("b_mode": "2", "max_repetitions": 50)"), silent_device,
                  Device(15, agent.address(), 4, R"("max_repetitions": 100)")});
  runner.process().Signal(SIGHUP);
  const std::string told = runner.AwaitError("level=info msg=\"reloaded ");
  EXPECT_NE(told.find(": 1 added, 1 removed, 1 given new settings, 0 made anew, 1 unchanged\"\n"), std::string::npos)
      << told;
  ASSERT_NE(runner.AwaitSample(R"(qiraoid_rounds_total{device="15"})", "1"), "") << runner.process().ErrorSoFar();
  EXPECT_EQ(runner.Scrape().find(R"({device="13")"), std::string::npos);
  EXPECT_EQ(SampleValue(runner.Scrape(), "qiraoid_config_last_reload_successful"), "1");

  // Device 12's rounds go on, and its passes take the new size.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  auto bulk_round = [&runner] {
    for (const int requests : RequestsAfterReload(runner.process().OutputSoFar(), 12, true)) {
      if (requests < 100) return true;
    }
    return false;
  };
  while (!bulk_round() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  const std::string out = runner.process().OutputSoFar();
  ASSERT_TRUE(bulk_round()) << out;
  for (const int requests : RequestsAfterReload(out, 12, false)) EXPECT_GE(requests, 1397);
  const std::vector<int> numbers = RoundNumbers(out, 12);
  for (std::size_t index = 0; index < numbers.size(); ++index) EXPECT_EQ(numbers[index], static_cast<int>(index) + 1);
  const std::string err = runner.process().ErrorSoFar();
  EXPECT_EQ(Count(err, "InitSetting 12 "), 2u) << err;
  EXPECT_EQ(Count(err, "InitSetting 14 "), 1u) << "an unchanged device is not touched: " << err;

  // A broken file: refused whole, in one line; every device polls on.
  const std::size_t before = err.size();
  const std::string rounds = SampleValue(runner.Scrape(), R"(qiraoid_rounds_total{device="15"})");
  runner.Rewrite({Device(12, agent.address(), 4, R"("b_mode": "2", "max_repetitions": 500)")});
  runner.process().Signal(SIGHUP);
  const std::string refused = runner.AwaitError("level=error msg=\"reload of ", before);
  EXPECT_EQ(refused.rfind("level=error msg=\"reload of ", 0), 0u);
  EXPECT_NE(refused.find("refused, the devices run on as they were: configuration "), std::string::npos) << refused;
  EXPECT_NE(refused.find("max_repetitions"), std::string::npos) << refused;
  EXPECT_EQ(SampleValue(runner.Scrape(), "qiraoid_config_last_reload_successful"), "0");
  ASSERT_NE(runner.AwaitSample(R"(qiraoid_rounds_total{device="15"})", std::to_string(std::stoi(rounds) + 1)), "");

  // Over HTTP, with the flag: the answer waits for the outcome.
  runner.Rewrite({Device(12, agent.address(), 4, R"("b_mode": "2", "max_repetitions": 50)"), silent_device});
  const HttpAnswer reloaded = HttpRequest(runner.port(), "POST", "/-/reload");
  EXPECT_EQ(reloaded.status, 200);
  EXPECT_EQ(reloaded.body.rfind("reloaded ", 0), 0u) << reloaded.body;
  EXPECT_NE(reloaded.body.find("0 added, 1 removed, 0 given new settings, 0 made anew, 2 unchanged"), std::string::npos)
      << reloaded.body;
  EXPECT_EQ(SampleValue(runner.Scrape(), "qiraoid_config_last_reload_successful"), "1");
  EXPECT_EQ(HttpRequest(runner.port(), "GET", "/-/reload").status, 405);
}

}  // namespace
