// The status page's views as their queries name them: each parameter read, a problem for what the
// page does not know, the query written back for links; and the views' rows crossing a labelled
// device with one without labels, and a failing agent with a live one.
#include <regex>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "runner/html/status_page.h"
#include "runner/html/status_view.h"

namespace qiraoid {
namespace {

using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

constexpr double kNow = 1796900000;

TEST(StatusView, QueriesAndTheViewsTheyName) {
  const struct {
    DecodedPairs pairs;
    std::string query;  // the view written back; "" for every device
    std::string text;
  } cases[] = {
      {{}, "", ""},
      {{{"state", "failing"}}, "state=failing", "failing"},
      {{{"state", "alarm"}, {"state", "waiting"}, {"state", "alarm"}}, "state=alarm&state=waiting", "alarm or waiting"},
      {{{"label.site", "north"}}, "label.site=north", "site=north"},
      {{{"label.site", "north"}, {"label.rack", "R 2"}, {"label.site", "south"}},
       "label.site=north&label.site=south&label.rack=R%202",
       "site=north or south, rack=R 2"},
      {{{"label.site", ""}}, "label.site=", "site="},
      {{{"group", "site"}, {"state", "answering"}}, "state=answering&group=site", "answering"},
      {{{"group", ""}}, "", ""},
      {{{"label.x", "a&b=c/d"}}, "label.x=a%26b%3Dc%2Fd", "x=a&b=c/d"},
  };
  for (const auto& test : cases) {
    const ViewOrProblem view = StatusViewOf(test.pairs);
    ASSERT_TRUE(view.view) << test.query << ": " << view.problem;
    EXPECT_EQ(ViewQuery(*view.view), test.query);
    EXPECT_EQ(ViewText(*view.view), test.text) << test.query;
  }
}

TEST(StatusView, WhatThePageDoesNotKnowIsAProblemNamingTheNearest) {
  const struct {
    DecodedPairs pairs;
    const char* problem;
  } cases[] = {
      {{{"stat", "failing"}}, "stat is no parameter the page knows (did you mean state?)"},
      {{{"site", "north"}}, "site is no parameter the page knows: it takes state, label.NAME and group."},
      {{{"state", "failng"}}, "state=failng is no state the page knows (did you mean failing?)"},
      {{{"state", ""}}, "state= is no state the page knows: state is alarm, failing, waiting or answering."},
      {{{"group", "site"}, {"group", "rack"}}, "group is given twice"},
      {{{"label.", "x"}}, "label. names no label"},
  };
  for (const auto& test : cases) {
    const ViewOrProblem view = StatusViewOf(test.pairs);
    EXPECT_FALSE(view.view) << test.problem;
    EXPECT_THAT(view.problem, HasSubstr(test.problem));
  }
  const std::string page = NoViewPage("<b>x</b> is no parameter");
  EXPECT_THAT(page, HasSubstr("<p>&lt;b&gt;x&lt;/b&gt; is no parameter</p>"));
  EXPECT_THAT(page, HasSubstr("<a href=\"status\">All devices</a>"));
}

DeviceMetrics Device(uint32_t id, DeviceLabels labels, AgentState state, bool alarm, uint64_t rounds = 3) {
  DeviceMetrics device;
  device.id = id;
  device.agent = "udp:192.0.2." + std::to_string(id) + ":161";
  device.labels = std::move(labels);
  device.rounds = rounds;
  device.last_round_seconds = kNow - 5;
  if (alarm) device.signals = {{82, "120830170820", "s", true, kNow}};
  DriverFigures figures;
  figures.agent = state;
  figures.cause = state == AgentState::kFailing ? "no answer" : "";
  device.figures = figures;
  return device;
}

// A labelled and an unlabelled device of each kind: live, failing, live with an alarm, failing
// with one, and one without a round.
std::vector<DeviceMetrics> Crossing() {
  const DeviceLabels north = {{"name", "N"}, {"site", "north"}};
  return {Device(1, north, AgentState::kAnswering, false),
          Device(2, {}, AgentState::kAnswering, false),
          Device(3, north, AgentState::kFailing, false),
          Device(4, {}, AgentState::kFailing, false),
          Device(5, north, AgentState::kAnswering, true),
          Device(6, {}, AgentState::kAnswering, true),
          Device(7, {{"site", "south"}}, AgentState::kFailing, true),
          Device(8, {}, AgentState::kUnknown, false, 0)};
}

std::vector<std::string> Rows(const std::string& page) {
  std::vector<std::string> ids;
  const std::regex row(R"re(<tr[^>]*><td><a href="status/device/(\d+)">\d+</a>)re");
  for (auto it = std::sregex_iterator(page.begin(), page.end(), row); it != std::sregex_iterator(); ++it) {
    ids.push_back((*it)[1]);
  }
  return ids;
}

TEST(StatusView, RowsOfEachView) {
  const struct {
    DecodedPairs pairs;
    std::vector<std::string> rows;  // in the page's order
  } cases[] = {
      {{}, {"5", "6", "7", "3", "4", "8", "1", "2"}},
      {{{"state", "alarm"}}, {"5", "6", "7"}},
      {{{"state", "failing"}}, {"7", "3", "4"}},
      {{{"state", "waiting"}}, {"8"}},
      {{{"state", "answering"}}, {"5", "6", "1", "2"}},
      {{{"state", "failing"}, {"state", "waiting"}}, {"7", "3", "4", "8"}},
      {{{"label.site", "north"}}, {"5", "3", "1"}},
      {{{"label.site", "north"}, {"label.site", "south"}}, {"5", "7", "3", "1"}},
      {{{"label.site", ""}}, {"6", "4", "8", "2"}},  // the devices without a site
      {{{"label.site", "north"}, {"state", "failing"}}, {"3"}},
      {{{"label.site", "east"}}, {}},
      {{{"label.rack", "R1"}}, {}},  // a label no device has
      // Attention first still, each part by site, the devices without one last.
      {{{"group", "site"}}, {"5", "3", "7", "6", "4", "8", "1", "2"}},
  };
  const std::vector<DeviceMetrics> devices = Crossing();
  for (const auto& test : cases) {
    const ViewOrProblem view = StatusViewOf(test.pairs);
    ASSERT_TRUE(view.view) << view.problem;
    const std::string page = StatusPage(devices, "1.0.0", kNow, *view.view);
    EXPECT_THAT(Rows(page), ElementsAreArray(test.rows)) << ViewQuery(*view.view);
  }
}

// The summary counts the devices the view's labels keep, and each count links the view of
// exactly those, the labels and grouping kept.
TEST(StatusView, SummaryCountsLinkTheirDevices) {
  const std::vector<DeviceMetrics> devices = Crossing();
  const std::string all = StatusPage(devices, "1.0.0", kNow);
  EXPECT_THAT(all, HasSubstr("<a href=\"status\">8 devices</a><a href=\"?state=answering\">4 answering</a>"
                             "<a href=\"?state=failing\" class=\"bad\">3 failing</a><a href=\"?state=waiting\" "
                             "class=\"bad\">1 without a round yet</a><a href=\"?state=alarm\" class=\"bad\">"
                             "3 with active alarms</a><a href=\"#alarms\" class=\"bad\">3 active alarms</a>"));
  const ViewOrProblem north = StatusViewOf({{"label.site", "north"}, {"state", "alarm"}, {"group", "name"}});
  const std::string page = StatusPage(devices, "1.0.0", kNow, *north.view);
  EXPECT_THAT(page, HasSubstr("<a href=\"?label.site=north&amp;group=name\">3 devices</a>"
                              "<a href=\"?state=answering&amp;label.site=north&amp;group=name\">2 answering</a>"));
  EXPECT_THAT(page, HasSubstr("Showing alarm, site=north: 1 of 8 devices."));
  // A group's heading links the view of its value alone.
  EXPECT_THAT(page, HasSubstr("<tr class=\"group\"><th colspan=\"11\"><a href=\"?state=alarm&amp;label.site=north"
                              "&amp;label.name=N&amp;group=name\">name=N</a> (1)</th></tr>"));
}

}  // namespace
}  // namespace qiraoid
