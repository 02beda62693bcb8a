// A device's page as text: which path names a device, the page a path naming none gets, what the
// page tells of a device with a column map (readings with their units, trends, alarms, events by
// name) and without one, and hostile labels, names and causes kept as text.
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "runner/html/device_page.h"
#include "tests/runner/html/page_tags.h"

namespace qiraoid {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

constexpr double kNow = 1796900000;  // a minute's start plus 20 s
// The start of the minute kNow lies in, where the newest point of a trend belongs.
constexpr double kMinute = 1796899980;

// The number has to fit in 32 bits: 4294967295 is the last that names a device, and one more names
// none instead of wrapping round to 0. Signs, other characters and further path parts are refused
// as well.
TEST(DevicePage, OnlyADeviceAndANumberNameADevice) {
  const struct {
    const char* below;
    std::optional<uint32_t> id;
  } paths[] = {
      {"device/12", 12u},        {"device/0", 0u},   {"device/4294967295", 4294967295u},
      {"device/4294967296", {}}, {"device/", {}},    {"device/x12", {}},
      {"device/12x", {}},        {"device/-1", {}},  {"device/+1", {}},
      {"device/12/events", {}},  {"devices/12", {}}, {"12", {}},
  };
  for (const auto& path : paths) EXPECT_EQ(DeviceIdOf(path.below), path.id) << path.below;
}

// The page for a path naming no device leads back to the status page from wherever it is.
TEST(DevicePage, NoDevicePageLeadsBackToTheStatusPage) {
  // A browser resolves a relative link from the folder of the page, so it takes one step up for
  // each part of the path below status/. For device/99 the first step leaves device/ and the
  // second leaves status/.
  const struct {
    const char* below;
    const char* link;
  } paths[] = {{"device/99", "../../status"}, {"other", "../status"}, {"a/b/c", "../../../status"}};
  for (const auto& path : paths) {
    const std::string page = NoDevicePage(path.below);
    EXPECT_THAT(page, HasSubstr("<h1>No such device</h1>")) << path.below;
    EXPECT_THAT(page, HasSubstr("<a href=\"" + std::string(path.link) + "\">All devices</a>")) << path.below;
  }
  // The path comes from the request and is shown on the page, so its markup must be escaped.
  EXPECT_THAT(NoDevicePage("device/<b>&\""), HasSubstr("status/device/&lt;b&gt;&amp;&quot;."));
}

// A metric with two columns told apart by their phase, and one with a single column and no labels.
// The keys 12, 13 and 40 are column numbers, which count from 1.
ColumnMap TwoPhases() {
  ColumnMap map;
  map.metrics.push_back({"phase_voltage_volts", "volts", {{12, {{"phase", "L1"}}}, {13, {{"phase", "L2"}}}}});
  map.metrics.push_back({"cabinet_inside_celsius", "celsius", {{40, {}}}});
  return map;
}

// The device most page tests start from. The expected texts, numbers and drawn paths below are
// derived from these values, so a change here has to be carried into them.
DeviceDetail Cabinet() {
  DeviceDetail device;
  device.metrics.id = 12;
  device.metrics.agent = "udp:192.0.2.12:161";
  device.metrics.labels = {{"name", "East hall A"}, {"room", "B2"}};
  device.metrics.rounds = 40;
  device.metrics.last_round_seconds = kNow - 3;
  // Values are indexed from 0 and columns from 1: this is column 12, the voltage of phase L1.
  device.metrics.values[11] = 230.5f;
  device.metrics.values[12] = 229.75f;
  device.metrics.values[39] = 24;
  // Signal 5 is off and signal 82 on, so the alarms table has only the second.
  // HostileTextsStayText replaces the name of signal 82 by its index, 1, because that name is on
  // the page as an alarm.
  device.metrics.signals = {{5, "120830170050", "市电断电", false, 0},
                            {82, "120830170820", "第一路防雷状态", true, kNow - 70}};
  DriverFigures figures;
  figures.agent = AgentState::kAnswering;
  figures.agent_since = static_cast<std::time_t>(kNow) - 600;
  device.metrics.figures = figures;
  // Keyed by column number. Column 12 has three minutes in a row, column 13 has a gap after its
  // first point, and column 40 has no points although it has a current value.
  device.trends = {{12, {{kMinute - 120, 231}, {kMinute - 60, 229.5f}, {kMinute, 230.5f}}},
                   {13, {{kMinute - 600, 229}, {kMinute - 120, 229}, {kMinute - 60, 229}}},
                   {40, {}}};
  const auto cause = std::make_shared<const std::string>("no answer within the time-out and its retries");
  // Newest first, and the order counts: HostileTextsStayText changes the cause of the failing
  // event at index 6. The two numbers after the signal mean something different for each kind,
  // such as 303 seconds of failing, or 50 per request after 100. Signal 7 is in no list of
  // signals, so the page can only give its number.
  device.events = {{static_cast<uint32_t>(kNow) - 60, EventKind::kAlarmCleared, 5, 0, 0, nullptr},
                   {static_cast<uint32_t>(kNow) - 70, EventKind::kAlarmRaised, 82, 0, 0, nullptr},
                   {static_cast<uint32_t>(kNow) - 80, EventKind::kAgentAnswering, 0, 303, 0, nullptr},
                   {static_cast<uint32_t>(kNow) - 90, EventKind::kBulkSize, 0, 50, 100, nullptr},
                   {static_cast<uint32_t>(kNow) - 100, EventKind::kBulkGiveUp, 0, 2, 0, nullptr},
                   {static_cast<uint32_t>(kNow) - 110, EventKind::kNotified, 0, 1, 0, nullptr},
                   {static_cast<uint32_t>(kNow) - 120, EventKind::kAgentFailing, 0, 0, 0, cause},
                   {static_cast<uint32_t>(kNow) - 130, EventKind::kNewSettings, 0, 0, 0, nullptr},
                   {static_cast<uint32_t>(kNow) - 140, EventKind::kAlarmRaised, 7, 0, 0, nullptr}};
  return device;
}

// The events' texts, newest first, as their table holds them.
std::vector<std::string> EventTexts(const std::string& page) {
  // Starts at the events table, because other tables on the page may have rows of the same shape.
  // If the table is absent, substr throws and the test fails.
  const std::string table = page.substr(page.find("<table id=\"events\">"));
  const std::string rows = table.substr(0, table.find("</table>"));
  std::vector<std::string> texts;
  const std::regex row(R"(<tr><td>[^<]*</td><td>([^<]*)</td></tr>)");
  // The iterator points into rows, so rows has to be a named string that outlives the loop.
  for (auto it = std::sregex_iterator(rows.begin(), rows.end(), row); it != std::sregex_iterator(); ++it) {
    texts.push_back((*it)[1]);
  }
  return texts;
}

TEST(DevicePage, TellsTheCabinetsReadingsTrendsAlarmsAndEvents) {
  const std::string page = DevicePage(Cabinet(), TwoPhases(), "1.0.0", kNow);
  EXPECT_THAT(page, HasSubstr("<title>East hall A (device 12) · zrmhost</title>"));
  EXPECT_THAT(page, HasSubstr("<h1>East hall A (device 12)</h1>\n<p><a href=\"../../status\">All devices</a></p>"));
  EXPECT_THAT(page,
              HasSubstr("<tr><th>name</th><td>East hall A</td></tr>\n<tr><th>room</th><td>B2</td></tr>\n"
                        "<tr><th>agent</th><td>udp:192.0.2.12:161</td></tr>\n<tr><th>state</th><td>answering</td>"));
  EXPECT_THAT(page, HasSubstr("<tr><td>phase_voltage_volts<span class=\"labels\">phase=L1</span></td>"
                              "<td class=\"n\">230.5 volts</td><td><svg class=\"trend\""));
  // Taken from the three points of column 12, 231, 229.5 and 230.5, not from its current value.
  EXPECT_THAT(page, HasSubstr("<span class=\"figures\">min 229.5 · max 231 · last 230.5</span>"));
  // The current value is shown even where the trend has nothing to draw.
  EXPECT_THAT(page,
              HasSubstr("<td class=\"n\">24 celsius</td><td><span class=\"none\">no round in the last hour</span>"));
  // The hour is 240 wide with its newest minute at the right edge, so a minute is 240 / 59, about
  // 4.07: 240.0, 235.9, 231.9. The highest value is at height 3 and the lowest at 37; 230.5 is a
  // third of the way down from 231 to 229.5, and 3 + 34 / 3 gives 14.3.
  EXPECT_THAT(page, HasSubstr("one point a minute, the last value of that minute"));
  // Three points a minute apart: one line across the hour's last three minutes, highest at the top.
  EXPECT_THAT(page, HasSubstr("<path d=\"M231.9,3.0L235.9,37.0L240.0,14.3\"/>"));
  // A point nine minutes before the next two stands alone as a dot.
  EXPECT_THAT(page, HasSubstr("<path d=\"M199.3,20.0h0M231.9,20.0L235.9,20.0\"/>"));
  // Column 13's first point is ten minutes before the last, at 240 - 40.7 = 199.3. Its values are
  // all equal and span no range, so they are drawn at mid-height, 20.0.
  EXPECT_THAT(page, HasSubstr("<table id=\"alarms\">"));
  // A signal of the table by its name and description; one the table names otherwise by its name alone.
  EXPECT_THAT(page, HasSubstr("<tr><td>第一路防雷状态 — Input 1 surge protector alarm</td><td class=\"n\">82</td>"));
  // Signal 5 is cleared, so it has no alarm row; its name still appears in the events, where the
  // text is longer than the name.
  EXPECT_THAT(page, Not(HasSubstr("<tr><td>市电断电</td>")));
  EXPECT_THAT(EventTexts(page),
              ::testing::ElementsAre("alarm cleared: 市电断电 (signal 5)",
                                     "alarm raised: 第一路防雷状态 — Input 1 surge protector alarm (signal 82)",
                                     "agent answering again after 5 min 3 s of failing",
                                     "request shape now bulk, 50 per request (was bulk, 100 per request)",
                                     "bulk shape given up for one binding per request, 2 times",
                                     "a notification started a pass",
                                     "agent failing: no answer within the time-out and its retries",
                                     "given new settings by a reload", "alarm raised: signal 7"));
}

// What is wrong first: the state and the driver's figures, then the alarms, marked while the agent
// is failing, then the readings, then the events.
TEST(DevicePage, StateAndAlarmsBeforeReadingsAndEvents) {
  // Both states go through the same checks, so the order of the tables is shown not to depend on
  // the agent.
  for (const bool failing : {false, true}) {
    SCOPED_TRACE(failing ? "failing" : "answering");
    DeviceDetail device = Cabinet();
    // A reference into the device made in this round of the loop, valid because Cabinet always
    // fills in the figures.
    DriverFigures& figures = *device.metrics.figures;
    figures.passes = 40;
    figures.last_pass = {};
    // Shown with three decimals, as 0.118 s. The single retransmission also checks the singular.
    figures.last_pass.seconds = 0.1185;
    figures.last_pass.requests = 14;
    figures.last_pass.retransmissions = 1;
    figures.max_repetitions = 100;
    figures.agent = failing ? AgentState::kFailing : AgentState::kAnswering;
    // Set in both states: while the agent answers, a cause that is still there must not bring up
    // the failing mark.
    figures.cause = "no answer";
    const std::string page = DevicePage(device, TwoPhases(), "1.0.0", kNow);
    const auto state = page.find("<tr><th>state</th>");
    const auto alarms = page.find("<table id=\"alarms\">");
    EXPECT_LT(state, alarms);
    EXPECT_LT(alarms, page.find("<table id=\"readings\">"));
    EXPECT_LT(page.find("<table id=\"readings\">"), page.find("<table id=\"events\">"));
    EXPECT_THAT(page, HasSubstr("<tr><th>rounds</th><td>40</td></tr>\n<tr><th>last pass</th><td>0.118 s, 14 "
                                "requests, 1 retransmission</td></tr>\n<tr><th>request shape</th><td>bulk, 100 per "
                                "request</td></tr>\n<tr><th>notifications</th><td>no listening address</td></tr>"));
    const char* const marks[] = {
        "<tr><th>state</th><td class=\"bad\">failing: no answer</td>",
        "<p class=\"bad\">The agent is failing: these alarms are as it last reported them.</p>",
        "<tr class=\"failing\"><td>第一路防雷状态 — Input 1 surge protector alarm</td>"};
    // Comparing with the state checks both sides: each mark is there when the agent fails and gone
    // when it answers.
    for (const char* mark : marks) EXPECT_EQ(page.find(mark) != std::string::npos, failing) << mark;
  }
}

// Nothing fetched from elsewhere, no script; the one link leads back to the status page.
TEST(DevicePage, SelfContainedReloadingPageForAPhone) {
  const std::string page = DevicePage(Cabinet(), TwoPhases(), "1.0.0", kNow);
  EXPECT_THAT(page, HasSubstr("<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"));
  EXPECT_THAT(page, HasSubstr("<meta http-equiv=\"refresh\" content=\"15\">"));
  // Each of these would make a browser fetch or run something; the trends need none, being SVG
  // within the page.
  for (const char* outside : {"<script", "<link", "src=", "url(", "@import", "<img"}) {
    EXPECT_THAT(page, Not(HasSubstr(outside))) << outside;
  }
  const std::regex link("href=\"([^\"]*)\"");
  std::vector<std::string> links;
  for (auto it = std::sregex_iterator(page.begin(), page.end(), link); it != std::sregex_iterator(); ++it) {
    links.push_back((*it)[1]);
  }
  EXPECT_THAT(links, ::testing::ElementsAre("../../status"));
}

// Without a map only numbers are known: the columns that are not zero, and no trend.
TEST(DevicePage, WithoutAMapTheColumnsThatAreNotZero) {
  // With no name label the heading falls back to the device's number.
  DeviceDetail device = Cabinet();
  device.metrics.labels.clear();
  const std::string page = DevicePage(device, {}, "1.0.0", kNow);
  EXPECT_THAT(page, HasSubstr("<h1>device 12</h1>"));
  std::vector<std::string> columns;
  // Matches only rows of two numeric cells, the form readings take without a map.
  const std::regex row(R"(<tr><td class="n">(\d+)</td><td class="n">([^<]*)</td></tr>)");
  for (auto it = std::sregex_iterator(page.begin(), page.end(), row); it != std::sregex_iterator(); ++it) {
    columns.push_back(std::string((*it)[1]) + "=" + std::string((*it)[2]));
  }
  // Counted from 1 again, so values[11] is listed as 12, and in ascending order. Every other
  // column is zero and left out.
  EXPECT_THAT(columns, ::testing::ElementsAre("12=230.5", "13=229.75", "40=24"));
  EXPECT_THAT(page, Not(HasSubstr("<svg")));
  // Only the id is set: a device without a round says so instead of showing an empty table.
  DeviceDetail fresh;
  fresh.metrics.id = 13;
  EXPECT_THAT(DevicePage(fresh, {}, "1.0.0", kNow), HasSubstr("<h2>Readings</h2>\n<p>No round yet.</p>"));
}

TEST(DevicePage, HostileTextsStayText) {
  // Would close a table cell and open a script if it reached the page as markup, and it has both
  // kinds of quotes, which could end an attribute.
  const std::string hostile = "<b>&\"</td><script>alert('x')</script>";
  const std::string escaped = "&lt;b&gt;&amp;&quot;&lt;/td&gt;&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;";
  // Each entry names one text that comes from outside and puts the hostile one in its place. The
  // lambdas capture nothing, so they convert to plain function pointers.
  const struct {
    const char* where;
    void (*put)(DeviceDetail&, ColumnMap&, const std::string&);
  } places[] = {
      {"name label",
       [](DeviceDetail& d, ColumnMap&, const std::string& t) {
         d.metrics.labels = {{"name", t}};
       }},
      {"label value",
       [](DeviceDetail& d, ColumnMap&, const std::string& t) {
         d.metrics.labels = {{"room", t}};
       }},
      {"agent", [](DeviceDetail& d, ColumnMap&, const std::string& t) { d.metrics.agent = t; }},
      {"cause", [](DeviceDetail& d, ColumnMap&,
                   const std::string& t) { d.events[6].cause = std::make_shared<const std::string>(t); }},
      {"signal name", [](DeviceDetail& d, ColumnMap&, const std::string& t) { d.metrics.signals[1].name = t; }},
      {"map label",
       [](DeviceDetail&, ColumnMap& m, const std::string& t) {
         m.metrics[0].columns[0].labels = {{"phase", t}};
       }},
  };
  // The tags of the page with harmless texts. Being a set, it tells which tags occur and not how
  // often, so an entry that replaces two labels by one and drops a row still compares equal.
  const std::set<std::string> own = Tags(DevicePage(Cabinet(), TwoPhases(), "1.0.0", kNow));
  for (const auto& place : places) {
    // Built anew for each place, so only one text is hostile at a time and a failure points to it.
    DeviceDetail device = Cabinet();
    ColumnMap map = TwoPhases();
    place.put(device, map, hostile);
    const std::string page = DevicePage(device, map, "1.0.0", kNow);
    // Both checks are needed: this one shows that the text was displayed at all, the next that it
    // added no tag anywhere on the page.
    EXPECT_THAT(page, HasSubstr(escaped)) << place.where;
    EXPECT_EQ(Tags(page), own) << place.where;
  }
}

}  // namespace
}  // namespace qiraoid
