// The status page in a real browser: headless Chromium (Debian's chromium) loads /status from
// zrmhost run --metrics, where device 13's agent never answers and device 12's cabinet has its
// surge protector alarm raised; the DOM the browser built shows the failing device's cause in its
// row after the device with the alarm, and the alarm by its name; ?state=failing shows device 13 alone. A screenshot at
// a phone's width is kept in the build tree.
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "tests/support/absent_agent.h"
#include "tests/support/cabinet_agent.h"
#include "tests/support/headless_chromium.h"
#include "tests/support/http_client.h"
#include "tests/support/metrics_runner.h"
#include "tests/support/scratch_dir.h"

namespace {

const std::string kSilentCause = "no answer within the time-out and its retries (or a wrong community)";

std::string Device(int id, const std::string& agent, int address, const std::string& settings) {
  return "{\"id\": " + std::to_string(id) + ", \"agent\": \"" + agent + "\", \"address\": " + std::to_string(address) +
         ", \"appSetting\": {" + settings + "}}";
}

TEST(StatusBrowserTest, ChromiumShowsTheFailingDevicesCauseAndTheAlarmsName) {
  if (::access(kChromium, X_OK) != 0) GTEST_SKIP() << kChromium << " is not installed";
  CabinetAgent agent;
  agent.SetColumns(4, {{324, "1"}});  // the first surge protector: signal 82 raised
  absent_agent::BlackHole silent;
  MetricsRunner runner({Device(12, agent.address(), 4, R"("b_mode": "2", "max_repetitions": 100)"),
                        Device(13, silent.address(), 5, R"("b_mode": "2", "timeout_seconds": 0.2, "retries": 1)")});
  ASSERT_NE(runner.AwaitSample(R"(qiraoid_agent_failing{device="13",cause=")" + kSilentCause + R"("})"), "");
  ASSERT_NE(runner.AwaitSample(
                R"(qiraoid_alarm_active{device="12",signal="82",id="120830170820",name="第一路防雷状态"})", "1"),
            "");

  const std::string url = "http://127.0.0.1:" + std::to_string(runner.port()) + "/status";
  const HttpAnswer answer = HttpRequest(runner.port(), "GET", "/status");
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(answer.headers.at("content-type"), "text/html; charset=utf-8");

  ScratchDir profile;
  const ProcessResult dom = Chromium(profile, {"--dump-dom"}, url);
  ASSERT_EQ(dom.exit_code, 0) << dom.err;
  const std::string devices = Table(dom.out, "<table id=\"attention-devices\"");
  const auto failing = devices.find("<tr class=\"failing\"><td><a href=\"status/device/13\">13</a></td>");
  ASSERT_NE(failing, std::string::npos) << dom.out;
  EXPECT_GT(failing, devices.find("<td><a href=\"status/device/12\">12</a><span class=\"mark\">1 alarm</span>"))
      << "the device with an alarm comes first, then the failing one";
  const std::string row = devices.substr(failing, devices.find("</tr>", failing) - failing);
  EXPECT_NE(row.find("<td>failing: " + kSilentCause + "</td>"), std::string::npos) << row;
  const std::string alarms = Table(dom.out, "<table id=\"alarms\">");
  EXPECT_NE(alarms.find("<td><a href=\"status/device/12\">device 12</a></td><td>第一路防雷状态</td><td "
                        "class=\"n\">82</td>"),
            std::string::npos)
      << dom.out;
  EXPECT_NE(dom.out.find("1 failing"), std::string::npos);
  EXPECT_NE(dom.out.find("1 active alarm"), std::string::npos);

  const ProcessResult failing_only = Chromium(profile, {"--dump-dom"}, url + "?state=failing");
  ASSERT_EQ(failing_only.exit_code, 0) << failing_only.err;
  EXPECT_NE(failing_only.out.find("<a href=\"status/device/13\">13</a>"), std::string::npos) << failing_only.out;
  EXPECT_EQ(failing_only.out.find("<a href=\"status/device/12\">12</a>"), std::string::npos) << failing_only.out;

  const ProcessResult shot = Chromium(profile, {"--screenshot=" STATUS_SCREENSHOT, "--window-size=412,915"}, url);
  ASSERT_EQ(shot.exit_code, 0) << shot.err;
  EXPECT_TRUE(IsPng(STATUS_SCREENSHOT)) << STATUS_SCREENSHOT;
}

}  // namespace
