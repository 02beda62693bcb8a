// The status page as text: hostile device and configuration texts stay text, what needs attention
// comes first, every label is a column, a device without a round or figures is told as such,
// whether each listens for notifications, and only active alarms are listed, by cabinet.
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "runner/base/rfc3339_time.h"
#include "runner/html/status_page.h"
#include "tests/runner/html/page_tags.h"

namespace qiraoid {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

constexpr double kNow = 1796900000;

std::string TimeText(double seconds) {
  return Rfc3339(std::chrono::system_clock::from_time_t(static_cast<std::time_t>(seconds)));
}

DeviceMetrics Device(uint32_t id, AgentState state, const std::string& cause = "") {
  DeviceMetrics device;
  device.id = id;
  device.agent = "udp:192.0.2." + std::to_string(id) + ":161";
  device.rounds = 7;
  device.last_round_seconds = kNow - 200;
  DriverFigures figures;
  figures.passes = 8;
  figures.last_pass.seconds = 0.1185;
  figures.last_pass.requests = 14;
  figures.last_pass.retransmissions = 2;
  figures.agent = state;
  figures.cause = cause;
  figures.agent_since = static_cast<std::time_t>(kNow) - 65;
  device.figures = figures;
  return device;
}

TEST(StatusPage, HostileTextsStayText) {
  const struct {
    const char* where;
    void (*put)(DeviceMetrics&, std::string&, const std::string&);
  } places[] = {
      {"agent", [](DeviceMetrics& d, std::string&, const std::string& text) { d.agent = text; }},
      {"cause", [](DeviceMetrics& d, std::string&, const std::string& text) { d.figures->cause = text; }},
      {"signal name",
       [](DeviceMetrics& d, std::string&, const std::string& text) {
         d.signals = {{1, "1", text, true, kNow}};
       }},
      {"signal id",
       [](DeviceMetrics& d, std::string&, const std::string& text) {
         d.signals = {{1, text, "x", true, kNow}};
       }},
      {"version", [](DeviceMetrics&, std::string& version, const std::string& text) { version = text; }},
      {"label value",
       [](DeviceMetrics& d, std::string&, const std::string& text) {
         d.labels = {{"name", text}};
       }},
      {"label name",
       [](DeviceMetrics& d, std::string&, const std::string& text) {
         d.labels = {{text, "x"}};
       }},
  };
  const std::string hostile =
      "</td></tr><script src=\"http://198.51.100.1/x.js\">alert('x')</script><img src=x "
      "onerror=alert(1)>&amp;\"'";
  const std::string escaped =
      "&lt;/td&gt;&lt;/tr&gt;&lt;script src=&quot;http://198.51.100.1/x.js&quot;&gt;"
      "alert(&#39;x&#39;)&lt;/script&gt;&lt;img src=x onerror=alert(1)&gt;&amp;amp;&quot;&#39;";
  DeviceMetrics plain = Device(12, AgentState::kFailing, "c");
  plain.signals = {{1, "1", "x", true, kNow}};
  const std::set<std::string> own = Tags(StatusPage({plain}, "1.0.0", kNow));
  for (const auto& place : places) {
    DeviceMetrics device = plain;
    std::string version = "1.0.0";
    place.put(device, version, hostile);
    const std::string page = StatusPage({device}, version, kNow);
    EXPECT_THAT(page, HasSubstr(escaped)) << place.where;
    EXPECT_EQ(Tags(page), own) << place.where;
  }
}

// Nothing is fetched from elsewhere: no script at all, the style inline, no link, no source.
TEST(StatusPage, SelfContainedReloadingPageForAPhone) {
  const std::string page = StatusPage({Device(12, AgentState::kAnswering)}, "1.0.0", kNow);
  EXPECT_EQ(page.rfind("<!DOCTYPE html>\n", 0), 0u);
  EXPECT_THAT(page, HasSubstr("<meta charset=\"utf-8\">"));
  EXPECT_THAT(page, HasSubstr("<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"));
  EXPECT_THAT(page, HasSubstr("<meta http-equiv=\"refresh\" content=\"15\">"));
  EXPECT_THAT(page, HasSubstr("<style>"));
  for (const char* outside : {"<script", "<link", "src=", "url(", "@import"}) {
    EXPECT_THAT(page, Not(HasSubstr(outside))) << outside;
  }
  // Every link is relative: the page's own views, its alarms, the device's page; so they stay on
  // this server and below a proxy's prefix.
  const std::regex link("href=\"([^\"]*)\"");
  std::vector<std::string> links;
  for (auto it = std::sregex_iterator(page.begin(), page.end(), link); it != std::sregex_iterator(); ++it) {
    links.push_back((*it)[1]);
  }
  EXPECT_THAT(links, ::testing::ElementsAre("status", "?state=answering", "?state=failing", "?state=waiting",
                                            "?state=alarm", "#alarms", "status/device/12"));
  // Text breaks between words only, never inside an address or a time.
  EXPECT_THAT(page, HasSubstr("td{overflow-wrap:normal;word-break:normal}"));
  EXPECT_THAT(page, Not(HasSubstr("anywhere")));
}

// Every label any device carries is a column, empty for a device without it; the id cell is
// marked while the device has alarms active.
TEST(StatusPage, EveryLabelAColumnAndTheAlarmMarkInTheIdCell) {
  const struct {
    const char* what;
    DeviceLabels labels;
    std::vector<bool> signals_active;
    const char* cells;
  } rows[] = {
      {"no labels", {}, {}, "<a href=\"status/device/13\">13</a><td><td><td>udp:192.0.2.13:161"},
      {"one of them", {{"site", "north"}}, {false}, "<a href=\"status/device/13\">13</a><td><td>north<td>udp:"},
      {"both, one alarm",
       {{"name", "<b>&\"east"}, {"site", "north"}},
       {true, false},
       "<a href=\"status/device/13\">13</a><span class=\"mark\">1 alarm</span><td>&lt;b&gt;&amp;&quot;east<td>north"
       "<td>udp:"},
      {"two alarms", {}, {true, true}, "13</a><span class=\"mark\">2 alarms</span><td><td><td>udp:"},
  };
  DeviceMetrics labelled = Device(12, AgentState::kAnswering);
  labelled.labels = {{"name", "A-1"}, {"site", "south"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    DeviceMetrics device = Device(13, AgentState::kAnswering);
    device.labels = row.labels;
    for (std::size_t index = 0; index < row.signals_active.size(); ++index) {
      const unsigned short number = static_cast<unsigned short>(index + 1);
      device.signals.push_back({number, std::to_string(number), "s", row.signals_active[index], kNow});
    }
    const std::string page = StatusPage({labelled, device}, "1.0.0", kNow);
    EXPECT_THAT(page, HasSubstr(row.cells));
    EXPECT_THAT(page, HasSubstr("<thead><tr><th>Device</th><th>name</th><th>site</th><th>Agent</th>"));
    EXPECT_THAT(page, HasSubstr(".fleet td:nth-child(3)::before{content:\"site: \"}"));
  }
}

// The page says which offset its times are in: the server's local time, as the zone has it then.
TEST(StatusPage, SaysTheOffsetOfItsTimes) {
  const char* const kept = std::getenv("TZ");
  const std::string before = kept != nullptr ? kept : "";
  const struct {
    const char* zone;
    const char* offset;
  } zones[] = {{"UTC0", "UTC+00:00"}, {"<+0530>-5:30", "UTC+05:30"}, {"<-03>3", "UTC-03:00"}};
  for (const auto& zone : zones) {
    setenv("TZ", zone.zone, 1);
    tzset();
    EXPECT_THAT(StatusPage({}, "1.0.0", kNow),
                HasSubstr(" (times in " + std::string(zone.offset) + ", the server's local time)"))
        << zone.zone;
  }
  if (kept != nullptr) {
    setenv("TZ", before.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}

// The device ids in the order of the page's rows, the attention table's and then the rest's.
std::vector<std::string> RowOrder(const std::string& page) {
  std::vector<std::string> ids;
  const std::regex row(R"re(<tr[^>]*><td><a href="status/device/(\d+)">\d+</a>)re");
  for (auto it = std::sregex_iterator(page.begin(), page.end(), row); it != std::sregex_iterator(); ++it) {
    ids.push_back((*it)[1]);
  }
  return ids;
}

// Alarms first, then failing agents, then no round yet, each in the configuration's order; then
// the rest, in theirs.
TEST(StatusPage, WhatNeedsAttentionFirstThenTheRestInTheirOrder) {
  DeviceMetrics unknown;  // no pass ended, no round
  unknown.id = 3;
  unknown.figures = DriverFigures();
  DeviceMetrics alarmed = Device(6, AgentState::kAnswering);
  alarmed.signals = {{82, "120830170820", "x", true, kNow}};
  const std::string page =
      StatusPage({Device(1, AgentState::kAnswering), Device(2, AgentState::kFailing, "no answer"), unknown,
                  Device(4, AgentState::kFailing, "port unreachable"), Device(5, AgentState::kAnswering), alarmed},
                 "1.0.0", kNow);
  EXPECT_THAT(RowOrder(page), ::testing::ElementsAre("6", "2", "4", "3", "1", "5"));
  EXPECT_LT(page.find("<h2 id=\"attention\">Needs attention: 4 devices</h2>"), page.find("<h2>The rest: 2 devices"));
  EXPECT_THAT(page, HasSubstr("<tr class=\"failing\"><td><a href=\"status/device/2\">2</a><td>udp:192.0.2.2:161"
                              "<td>failing: no answer<td>1 min 5 s<td>3 min 20 s<td>0.118<td>2<td>one per request"
                              "<td>—</tr>"));
  EXPECT_THAT(page, HasSubstr("<p class=\"summary\"><a href=\"status\">6 devices</a><a href=\"?state=answering\">"
                              "3 answering</a><a href=\"?state=failing\" class=\"bad\">2 failing</a>"
                              "<a href=\"?state=waiting\" class=\"bad\">1 without a round yet</a>"
                              "<a href=\"?state=alarm\" class=\"bad\">1 with active alarms</a>"
                              "<a href=\"#alarms\" class=\"bad\">1 active alarm</a></p>"));
}

// A device with no round, or no figures at all (a plug-in without them), has its row with what is
// known; a bulk rest is told until it ends, and a size the path shrank beside the configured one.
TEST(StatusPage, RowsTellOnlyWhatIsKnown) {
  DeviceMetrics fresh;
  fresh.id = 13;
  fresh.agent = "udp:192.0.2.13:161";
  fresh.figures = DriverFigures();
  DeviceMetrics bare;  // a plug-in without figures
  bare.id = 16;
  bare.agent = "udp:192.0.2.16:161";
  DeviceMetrics resting = Device(14, AgentState::kAnswering);
  resting.figures->max_repetitions = 100;
  resting.figures->bulk_rest_until = static_cast<std::time_t>(kNow) + 60;
  DeviceMetrics rested = Device(15, AgentState::kAnswering);
  rested.figures->max_repetitions = 100;
  rested.figures->bulk_rest_until = static_cast<std::time_t>(kNow) - 1;
  DeviceMetrics shrunk = Device(17, AgentState::kAnswering);  // a path that answers only smaller requests
  shrunk.figures->max_repetitions = 100;
  shrunk.figures->last_pass.bulk_repetitions = 50;
  const std::string page = StatusPage({fresh, resting, rested, bare, shrunk}, "1.0.0", kNow);
  const struct {
    const char* what;
    std::string row;
  } rows[] = {
      {"no pass yet",
       "<tr><td><a href=\"status/device/13\">13</a><td>udp:192.0.2.13:161<td>no pass ended yet<td><td>none yet<td><td>"
       "<td>one per request<td>—</tr>"},
      {"resting", "<td>one per request (bulk in 1 min 0 s)<td>—</tr>"},
      {"rested",
       "<a href=\"status/device/15\">15</a><td>udp:192.0.2.15:161<td>answering<td>1 min 5 s<td>3 min 20 s"
       "<td>0.118<td>2<td>bulk 100<td>—</tr>"},
      {"no figures",
       "<tr><td><a href=\"status/device/16\">16</a><td>udp:192.0.2.16:161<td><td><td>none yet<td><td><td><td></tr>"},
      {"shrunk", "<td>bulk 50 of 100<td>—</tr>"},
  };
  for (const auto& row : rows) EXPECT_THAT(page, HasSubstr(row.row)) << row.what;
  EXPECT_THAT(page, HasSubstr("<a href=\"?state=failing\">0 failing</a><a href=\"?state=waiting\" class=\"bad\">"
                              "2 without a round yet</a>"));
  EXPECT_THAT(page, HasSubstr("<h3>Active alarms</h3>\n<p>None.</p>"));
}

// The last cell tells whether the device listens for notifications: a dash for a device naming no
// address, nothing for a plug-in without figures, and an address it could not open stands out.
TEST(StatusPage, NotificationsColumnTellsWhetherTheDeviceListens) {
  const struct {
    const char* what;
    bool figures, listening, open;
    const char* cell;
  } rows[] = {
      {"no figures", false, false, false, "<td>"},
      {"no address", true, false, false, "<td>—"},
      {"listening", true, true, true, "<td>listening"},
      {"address not opened", true, true, false, "<td class=\"bad\">not listening"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    DeviceMetrics device = Device(12, AgentState::kAnswering);
    device.figures->notifications.listening = row.listening;
    device.figures->notifications.open = row.open;
    if (!row.figures) device.figures.reset();
    const std::string page = StatusPage({device}, "1.0.0", kNow);
    EXPECT_THAT(page, HasSubstr(std::string(row.cell) + "</tr>\n</tbody>"));
    EXPECT_THAT(page, HasSubstr(".fleet td:nth-child(9)::before{content:\"Notifications: \"}"));
  }
}

// Each active alarm by its cabinet's name (its id without one), linking the cabinet's page; a
// failing agent's alarms are marked, as it may have changed since it last reported them.
TEST(StatusPage, ActiveAlarmsByCabinetWithTheirTimeRaised) {
  DeviceMetrics device = Device(12, AgentState::kAnswering);
  device.labels = {{"name", "Cabinet <A-2>"}};
  device.signals = {{1, "120830170010", "第一路U1上上限", false, 0},
                    {82, "120830170820", "第一路防雷状态", true, kNow - 3725}};
  DeviceMetrics other = Device(13, AgentState::kFailing, "no answer");
  other.signals = {{5, "120830170050", "市电断电", true, kNow - 5}};
  const std::string page = StatusPage({device, other}, "1.0.0", kNow);
  EXPECT_THAT(page, HasSubstr("<a href=\"#alarms\" class=\"bad\">2 active alarms</a>"));
  EXPECT_THAT(page, HasSubstr("<tr><td><a href=\"status/device/12\">Cabinet &lt;A-2&gt; (12)</a></td>"
                              "<td>第一路防雷状态</td><td class=\"n\">82</td><td>120830170820</td><td>" +
                              TimeText(kNow - 3725) +
                              " (1 h 2 min)</td></tr>\n<tr class=\"failing\"><td><a href=\"status/device/13\">"
                              "device 13</a><span class=\"mark\">agent failing</span></td><td>市电断电</td>"));
  EXPECT_THAT(page, Not(HasSubstr("第一路U1上上限")));
  EXPECT_LT(page.find("<table id=\"alarms\">"), page.find("<table id=\"attention-devices\""));
}

}  // namespace
}  // namespace qiraoid
