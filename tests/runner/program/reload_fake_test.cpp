// zrmhost run reloading against the fake plug-in: a device whose agent changes is deleted and made
// anew, the outcome is a JSON event, and POST /-/reload is refused unless the run allows it.
#include <algorithm>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/event_log.h"
#include "tests/support/http_client.h"
#include "tests/support/runner_log.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/subprocess.h"

namespace {

// Starts the runner with the fake plug-in, waits for its first rounds, rewrites the same
// configuration file, sends SIGHUP, and compares output, log and metrics page with what the new
// file changed. The runner works on while the test reads, so Await polls its growing output, and
// PortOf takes the port the system chose out of the log. What a reload did to a device is judged
// from a copy of standard error taken before SIGINT, since shutting down deletes devices too.
const std::string kRunner = ZRMHOST_PATH;
const std::string kPlugin = FAKE_PLUGIN_PATH;

// Waits until `text` is in what `read` gives; whether it came within 30 s.
template <typename Read>
bool Await(Read read, const std::string& text) {
  // The text is looked for before the clock is, so text already there succeeds at once. The steady
  // clock keeps the limit right when the system time is set.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (read().find(text) == std::string::npos) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// Gives the port in the first such line, or 0 when there is none yet. stoul stops at the first
// character that is no digit, so "40123/metrics" gives 40123.
unsigned short PortOf(const std::string& err) {
  const std::string said = "serving metrics at http://127.0.0.1:";
  const auto at = err.find(said);
  return at == std::string::npos ? 0 : static_cast<unsigned short>(std::stoul(err.substr(at + said.size())));
}

TEST(ReloadFake, ANewAgentMakesTheDeviceAnewAndTheOutcomeIsAnEvent) {
  ScratchDir dir;
  const std::string config =
      dir.Write("config.json", ConfigText({DeviceText(12, "fake:20", 4, 2), DeviceText(13, "fake:20", 5, 0)}));
  Subprocess runner({kRunner, "run", "--plugin", kPlugin, "--config", config, "--json", "--metrics", "127.0.0.1:0"});
  // Round 2 on the output means the old agent's round 1 was printed before the reload, which the
  // count of two at the end relies on.
  ASSERT_TRUE(Await([&] { return runner.OutputSoFar(); }, "\"device\":12,\"round\":2")) << runner.ErrorSoFar();

  dir.Write("config.json", ConfigText({DeviceText(12, "fake2:20", 4, 2), DeviceText(13, "fake:20", 5, 0)}));
  runner.Signal(SIGHUP);
  ASSERT_TRUE(Await([&] { return runner.OutputSoFar(); }, "\"event\":\"reload\"")) << runner.ErrorSoFar();
  // The event goes to standard output and this line to standard error. Seeing one says nothing
  // about the other, so both are awaited before the copy below is taken.
  ASSERT_TRUE(Await([&] { return Told(runner.ErrorSoFar()); }, "info: reloaded ")) << runner.ErrorSoFar();
  const std::string err = runner.ErrorSoFar();
  EXPECT_NE(err.find(": 0 added, 0 removed, 0 given new settings, 1 made anew, 1 unchanged"), std::string::npos) << err;
  EXPECT_NE(err.find("fake device 12 deleted"), std::string::npos) << err;
  EXPECT_EQ(err.find("fake device 13 deleted"), std::string::npos) << err;

  // Without --web-enable-reload the page refuses, and says how to allow it.
  const HttpAnswer refused = HttpRequest(PortOf(err), "POST", "/-/reload");
  EXPECT_EQ(refused.status, 403);
  EXPECT_NE(refused.body.find("--web-enable-reload"), std::string::npos) << refused.body;

  runner.Signal(SIGINT);
  const ProcessResult result = runner.Wait();
  EXPECT_EQ(result.exit_code, 0) << result.err;
  Json::Value reload;
  for (const Json::Value& event : ParseJsonLines(result.out)) {
    // Without a reload event the value stays null: the checks below then fail, and the ASSERT on
    // the size stops the test before an element is read.
    if (event["event"] == "reload") reload = event;
  }
  EXPECT_EQ(reload["config"], config);
  EXPECT_EQ(reload["successful"], true);
  ASSERT_EQ(reload["renewed"].size(), 1u) << reload;
  EXPECT_EQ(reload["renewed"][0], 12);
  // Sizes are not negative, so a sum of 0 means that each of the three lists is empty.
  EXPECT_EQ(reload["added"].size() + reload["removed"].size() + reload["reset"].size(), 0u);
  EXPECT_EQ(reload["unchanged"], 1);
  EXPECT_TRUE(IsRfc3339Time(reload["time"].asString())) << reload;
  // The device made anew walks its new agent's two rounds again from its first.
  const std::vector<std::string> events = EventsOf(ParseJsonLines(result.out), 12);
  // One "round 1" is the old agent's and one the new agent's; a device that had merely gone on
  // counting would leave one.
  EXPECT_EQ(std::count(events.begin(), events.end(), "round 1"), 2) << result.out;
}

// Labels are the runner's own: they reach every series of their device on the page, and a reload
// that changes only them touches no device.
TEST(ReloadFake, LabelsAreOnThePageAndAReloadChangesThemWithoutTouchingTheDevice) {
  ScratchDir dir;
  // Two configurations from here differ in device 12's site label and nothing else, so whatever
  // the reload does comes from that label.
  const auto config_with = [](const std::string& site) {
    return ConfigText({R"({"id": 12, "agent": "fake:20", "address": 4, "labels": {"name": "Cabinet A-3", "site": ")" +
                           site + R"("}, "appSetting": {"b_mode": "2"}})",
                       DeviceText(13, "fake:20", 5, 0)});
  };
  const std::string config = dir.Write("config.json", config_with("north"));
  Subprocess runner({kRunner, "run", "--plugin", kPlugin, "--config", config, "--json", "--metrics", "127.0.0.1:0"});
  ASSERT_TRUE(Await([&] { return runner.OutputSoFar(); }, "\"device\":12,\"round\":1")) << runner.ErrorSoFar();
  // Waits for the end of the line, closing quote and newline included: a line read half-way could
  // cut the port's digits short.
  ASSERT_TRUE(Await([&] { return runner.ErrorSoFar(); }, "/metrics\"\n")) << runner.ErrorSoFar();
  const unsigned short port = PortOf(runner.ErrorSoFar());
  // Left without its closing brace; the search adds it, and so also proves that no further label
  // follows site.
  const std::string labelled = "{device=\"12\",name=\"Cabinet A-3\",site=\"north\"";
  EXPECT_NE(HttpRequest(port, "GET", "/metrics").body.find("qiraoid_rounds_total" + labelled + "} "),
            std::string::npos);
  EXPECT_NE(HttpRequest(port, "GET", "/metrics").body.find("qiraoid_rounds_total{device=\"13\"} "), std::string::npos);

  dir.Write("config.json", config_with("south"));
  runner.Signal(SIGHUP);
  ASSERT_TRUE(Await([&] { return Told(runner.ErrorSoFar()); }, "info: reloaded ")) << runner.ErrorSoFar();
  const std::string err = runner.ErrorSoFar();
  EXPECT_NE(err.find(": 0 added, 0 removed, 0 given new settings, 0 made anew, 2 unchanged"), std::string::npos) << err;
  EXPECT_EQ(err.find("fake device 12 deleted"), std::string::npos) << err;
  // The inner search finds the first InitSetting of device 12 and the outer one starts a character
  // later, so a hit would be a second one: the device given its settings again by the reload.
  EXPECT_EQ(err.find("InitSetting 12", err.find("InitSetting 12") + 1), std::string::npos) << err;
  const std::string page = HttpRequest(port, "GET", "/metrics").body;
  EXPECT_NE(page.find("qiraoid_rounds_total{device=\"12\",name=\"Cabinet A-3\",site=\"south\"} "), std::string::npos)
      << page.substr(0, 400);
  // Looked for in the same answer as the new label, so a series left behind under the old site
  // would show here.
  EXPECT_EQ(page.find("site=\"north\""), std::string::npos);

  runner.Signal(SIGINT);
  EXPECT_EQ(runner.Wait().exit_code, 0);
}

}  // namespace
