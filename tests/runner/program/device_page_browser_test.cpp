// A device's page in a real browser: a runner's metrics run made in this process from a configuration
// with labels and a column map, the real plug-in polling the cabinet simulator, whose
// surge protector alarm is raised and then cleared. Headless Chromium's DOM shows the cabinet's
// name and labels, a mapped reading with its value and unit, its trend as SVG, and the alarm raised
// and then cleared among the events; the status page names the cabinet and links its page.
// Screenshots at a phone's and a desktop's width are kept in the build tree.
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "runner/config/run_config.h"
#include "runner/plugin_host/driver_link.h"
#include "runner/plugin_host/host_session.h"
#include "runner/serve/metrics_run.h"
#include "tests/support/cabinet_agent.h"
#include "tests/support/event_log.h"
#include "tests/support/headless_chromium.h"
#include "tests/support/http_client.h"
#include "tests/support/scratch_dir.h"

namespace qiraoid {
namespace {

const std::string kAlarm = "第一路防雷状态 — Input 1 surge protector alarm (signal 82)";

// The page once it holds `text`; "" when it does not within 90 s.
std::string AwaitPage(unsigned short port, const std::string& path, const std::string& text) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  for (;;) {
    const HttpAnswer answer = HttpRequest(port, "GET", path);
    if (answer.body.find(text) != std::string::npos) return answer.body;
    if (std::chrono::steady_clock::now() > deadline) return "";
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
}

unsigned short PortOf(const std::string& url) {
  return static_cast<unsigned short>(std::stoul(url.substr(url.rfind(':') + 1)));
}

ColumnMap PhaseVoltage() {
  ColumnMap map;
  map.metrics.push_back({"phase_voltage_volts", "volts", {{12, {{"phase", "L1"}}}}});
  return map;
}

TEST(DevicePageBrowserTest, ChromiumShowsTheCabinetsNameReadingTrendAndAlarmRaisedThenCleared) {
  if (::access(kChromium, X_OK) != 0) GTEST_SKIP() << kChromium << " is not installed";
  CabinetAgent agent;
  agent.SetColumns(4, {{12, "230.5"}, {324, "1"}});  // column 324, the first surge protector: signal 82 raised
  const std::vector<DeviceConfig> configs =
      ParseRunConfig(ConfigText({R"({"id": 12, "agent": ")" + agent.address() + R"(", "address": 4,
                                     "labels": {"name": "East hall <A>", "room": "B2"}, "appSetting": {"b_mode": "2"}})"}),
                     "config.json", AgentUse::kRequired);
  standin::HostListener printer;
  DriverLink driver;
  MetricsRun metrics("127.0.0.1:0", WebGuard{}, configs, PhaseVoltage(), ColumnExport::kAll, printer, &driver);
  HostSession session(PLUGIN_PATH, configs, metrics.listener(), &driver, &metrics.watcher());
  const unsigned short port = PortOf(metrics.Serve(session, nullptr));

  ASSERT_NE(AwaitPage(port, "/status/device/12", "alarm raised: " + kAlarm), "");
  agent.SetColumns(4, {{324, "0"}});
  ASSERT_NE(AwaitPage(port, "/status/device/12", "alarm cleared: " + kAlarm), "");
  EXPECT_EQ(HttpRequest(port, "GET", "/status/device/13").status, 404);

  const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/status/device/12";
  ScratchDir profile;
  const ProcessResult dom = Chromium(profile, {"--dump-dom"}, url);
  ASSERT_EQ(dom.exit_code, 0) << dom.err;
  EXPECT_NE(dom.out.find("<h1>East hall &lt;A&gt; (device 12)</h1>"), std::string::npos) << dom.out;
  const std::string about = Table(dom.out, "<table class=\"kv\" id=\"device\">");
  EXPECT_NE(about.find("<tr><th>room</th><td>B2</td></tr>"), std::string::npos) << about;
  const std::string readings = Table(dom.out, "<table id=\"readings\">");
  EXPECT_NE(readings.find("<td>phase_voltage_volts<span class=\"labels\">phase=L1</span></td>"
                          "<td class=\"n\">230.5 volts</td><td><svg class=\"trend\""),
            std::string::npos)
      << readings;
  EXPECT_NE(readings.find("last 230.5"), std::string::npos) << readings;
  const std::string events = Table(dom.out, "<table id=\"events\">");
  const auto cleared = events.find("<td>alarm cleared: " + kAlarm + "</td>");
  ASSERT_NE(cleared, std::string::npos) << events;
  EXPECT_LT(cleared, events.find("<td>alarm raised: " + kAlarm + "</td>")) << "newest first";
  EXPECT_NE(Table(dom.out, "<h2>Active alarms</h2>").find("<p>None.</p>"), std::string::npos);
  EXPECT_LT(dom.out.find("<h2>Active alarms</h2>"), dom.out.find("<h2>Readings</h2>")) << "what is wrong first";

  // The status page names the cabinet and links its page.
  const ProcessResult status =
      Chromium(profile, {"--dump-dom"}, "http://127.0.0.1:" + std::to_string(port) + "/status");
  ASSERT_EQ(status.exit_code, 0) << status.err;
  EXPECT_NE(status.out.find("<td><a href=\"status/device/12\">12</a></td><td>East hall &lt;A&gt;</td><td>B2</td>"),
            std::string::npos)
      << status.out;

  for (const auto& [path, size] :
       {std::pair{DEVICE_SCREENSHOT_PHONE, "390,844"}, {DEVICE_SCREENSHOT_DESKTOP, "1280,900"}}) {
    const ProcessResult shot =
        Chromium(profile, {std::string("--screenshot=") + path, std::string("--window-size=") + size}, url);
    ASSERT_EQ(shot.exit_code, 0) << shot.err;
    EXPECT_TRUE(IsPng(path)) << path;
  }
  metrics.EndServing();
  session.Stop();
}

}  // namespace
}  // namespace qiraoid
