// The status page of a thousand labelled cabinets in a real browser: headless Chromium (Debian's
// chromium) loads it from the exporter's server, serving it as the runner does from devices the
// test makes: alarms, failing agents, devices without a round, unlabelled ones and long agent
// addresses among them. The DOM it builds has what needs attention first, each count's link lists
// exactly the devices the test knows it counts, and a site's view only that site. A copy of the
// page with a measuring script added tells, at a desktop's and a phone's width, that no cell's
// text wraps inside a word and that a typical row is one line at the desktop's. A cabinet's page
// shows its alarms before its readings.
#include <unistd.h>

#include <cstdio>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "exporter/exporter_server.h"
#include "exporter/listen_address.h"
#include "runner/html/device_page.h"
#include "runner/html/page_parts.h"
#include "runner/html/status_page.h"
#include "runner/serve/status_answer.h"
#include "tests/support/headless_chromium.h"
#include "tests/support/http_client.h"
#include "tests/support/scratch_dir.h"

namespace qiraoid {
namespace {

constexpr int kDevices = 1000;
const char* const kSites[] = {"north", "south", "east", "west"};

// What the test makes each cabinet, so that it knows which devices each view holds.
bool Labelled(int index) { return index % 100 != 99; }
bool Alarmed(int index) { return index % 50 == 3 || index % 50 == 28; }
bool Failing(int index) { return index % 10 == 3; }
bool Waiting(int index) { return index % 50 == 20; }
std::string Site(int index) { return kSites[index % 4]; }
uint32_t Id(int index) { return static_cast<uint32_t>(1000 + index); }

std::string Agent(int index) {
  if (index % 97 == 5) return "udp6:[2001:db8:40::" + std::to_string(index) + "]:16100";
  if (index % 89 == 6) return "udp:127.0.0.1:24999";
  return "udp:10.20." + std::to_string(index / 250) + "." + std::to_string(index % 250) + ":161";
}

DeviceMetrics Cabinet(int index, double now) {
  DeviceMetrics device;
  device.id = Id(index);
  device.agent = Agent(index);
  if (Labelled(index)) {
    device.labels = {{"name", "Hall " + std::to_string(index / 20) + " cabinet " + std::to_string(index % 20)},
                     {"site", Site(index)}};
  }
  device.rounds = Waiting(index) ? 0 : 12345;
  device.last_round_seconds = now - 3;
  if (Alarmed(index)) device.signals = {{82, "120830170820", "第一路防雷状态", true, now - 600}};
  DriverFigures figures;
  figures.passes = Waiting(index) ? 0 : 12400;
  figures.last_pass.requests = 14;
  figures.last_pass.retransmissions = static_cast<uint64_t>(index % 7);
  figures.last_pass.seconds = 0.118;
  figures.agent = Waiting(index)   ? AgentState::kUnknown
                  : Failing(index) ? AgentState::kFailing
                                   : AgentState::kAnswering;
  figures.cause = "no answer within the time-out and its retries (or a wrong community) (unplugged)";
  figures.agent_since = static_cast<std::time_t>(now) - 4000;
  figures.max_repetitions = index % 3 == 0 ? 0 : 100;
  figures.notifications.listening = index % 5 == 0;
  figures.notifications.open = index % 5 == 0;
  device.figures = figures;
  return device;
}

std::set<uint32_t> Where(bool (*keep)(int)) {
  std::set<uint32_t> ids;
  for (int index = 0; index < kDevices; ++index) {
    if (keep(index)) ids.insert(Id(index));
  }
  return ids;
}

// The fleet served at /status and a cabinet's page below it, as the runner serves them.
class FleetServer {
 public:
  FleetServer() : server_(ParseListenAddress("127.0.0.1:0")) {
    for (int index = 0; index < kDevices; ++index) devices_.push_back(Cabinet(index, now_));
    auto status = [this](const std::string& query) { return StatusAnswer(devices_, query, "1.0.0", now_); };
    auto below = [this](const std::string& path) -> RoutePage {
      const std::optional<uint32_t> id = DeviceIdOf(path);
      if (!id || *id < Id(0) || *id >= Id(kDevices)) return {404, NoDevicePage(path)};
      ColumnMap columns;
      columns.metrics.push_back({"phase_voltage_volts", "volts", {{12, {{"phase", "L1"}}}}});
      return {200, DevicePage({devices_[*id - Id(0)], {}, {}}, columns, "1.0.0", now_)};
    };
    server_.Serve({{kStatusPath, kStatusContentType, nullptr, below, status}});
  }
  std::string Url(const std::string& target) const {
    return "http://127.0.0.1:" + std::to_string(server_.port()) + target;
  }
  unsigned short port() const { return server_.port(); }

 private:
  const double now_ = SecondsNow();
  static double SecondsNow() { return static_cast<double>(std::time(nullptr)); }
  std::vector<DeviceMetrics> devices_;
  ExporterServer server_;
};

std::string Dom(const ScratchDir& profile, const std::string& url, const std::string& size = "1280,900") {
  const ProcessResult dom = Chromium(profile, {"--dump-dom", "--window-size=" + size}, url);
  EXPECT_EQ(dom.exit_code, 0) << dom.err;
  return dom.out;
}

// The devices' rows the DOM holds, by id.
std::set<uint32_t> RowIds(const std::string& dom) {
  std::set<uint32_t> ids;
  const std::regex row(R"re(<tr[^>]*><td><a href="status/device/(\d+)">)re");
  for (auto it = std::sregex_iterator(dom.begin(), dom.end(), row); it != std::sregex_iterator(); ++it) {
    ids.insert(static_cast<uint32_t>(std::stoul((*it)[1])));
  }
  return ids;
}

// The summary's links, as the DOM writes them.
std::vector<std::pair<std::string, std::string>> SummaryLinks(const std::string& dom) {
  const auto start = dom.find("<p class=\"summary\">");
  const std::string summary = dom.substr(start, dom.find("</p>", start) - start);
  std::vector<std::pair<std::string, std::string>> links;
  const std::regex link(R"re(<a href="([^"]*)"[^>]*>([^<]*)</a>)re");
  for (auto it = std::sregex_iterator(summary.begin(), summary.end(), link); it != std::sregex_iterator(); ++it) {
    links.emplace_back(std::regex_replace((*it)[1].str(), std::regex("&amp;"), "&"), (*it)[2]);
  }
  return links;
}

// Added to a copy of the page: for each word of each cell's text, whether its rendered boxes lie
// on more than one line (broken inside it); for each row of an answering device, how many lines
// its cells take. A control word in a narrow box that may break anywhere must be found broken,
// or the measure measures nothing.
constexpr char kMeasure[] = R"js(<div id="control" style="width:3em;overflow-wrap:anywhere">udp:127.0.0.1:24999</div>
<script>
function lines(node) {
  const tops = new Set();
  const walker = document.createTreeWalker(node, NodeFilter.SHOW_TEXT);
  for (let text = walker.nextNode(); text; text = walker.nextNode()) {
    const range = document.createRange();
    range.selectNodeContents(text);
    for (const rect of range.getClientRects()) if (rect.width > 0) tops.add(Math.round(rect.bottom / 4));
  }
  return tops.size;
}
function broken(node) {
  const found = [];
  const walker = document.createTreeWalker(node, NodeFilter.SHOW_TEXT);
  for (let text = walker.nextNode(); text; text = walker.nextNode()) {
    for (const word of text.data.matchAll(/\S+/g)) {
      const range = document.createRange();
      range.setStart(text, word.index);
      range.setEnd(text, word.index + word[0].length);
      const bottoms = new Set([...range.getClientRects()].filter(r => r.width > 0).map(r => Math.round(r.bottom / 4)));
      if (bottoms.size > 1) found.push(word[0]);
    }
  }
  return found;
}
const result = {width: window.innerWidth, control: broken(document.getElementById('control')).length,
                cells: 0, broken: [], rows: 0, tall: []};
document.getElementById('control').remove();
for (const cell of document.querySelectorAll('td')) { ++result.cells; result.broken.push(...broken(cell)); }
for (const row of document.querySelectorAll('table.fleet tbody tr:not(.group):not(.failing)')) {
  ++result.rows;
  for (const cell of row.cells) if (lines(cell) > 1) result.tall.push(row.cells[0].textContent + ': ' + cell.textContent);
}
const out = document.createElement('pre');
out.id = 'measured';
out.textContent = JSON.stringify(result);
document.body.append(out);
parent.postMessage(out.textContent, '*');
</script>
)js";

struct Measured {
  int width = 0, control = 0, cells = 0, rows = 0;
  std::string broken, tall;  // the JSON arrays as written
};

// Headless Chromium's window is at least 500 px wide, so the copy is measured in a frame of the
// width asked, which tells the result to the page around it.
constexpr char kFrame[] = R"html(<!DOCTYPE html>
<html><body style="margin:0"><iframe src="measured.html" style="border:0;width:%dpx;height:900px"></iframe>
<script>addEventListener('message', event => {
  const out = document.createElement('pre');
  out.id = 'measured';
  out.textContent = event.data;
  document.body.append(out);
});</script></body></html>
)html";

Measured Measure(const ScratchDir& profile, const std::string& page, int width) {
  std::string copy = page;
  copy.insert(copy.rfind("</body>"), kMeasure);
  profile.Write("measured.html", copy);
  char frame[sizeof kFrame + 16];
  std::snprintf(frame, sizeof frame, kFrame, width);
  const std::string path = profile.Write("frame.html", frame);
  const ProcessResult browser =
      Chromium(profile, {"--dump-dom", "--window-size=1400,1000", "--virtual-time-budget=5000"}, "file://" + path);
  EXPECT_EQ(browser.exit_code, 0) << browser.err;
  const std::string& dom = browser.out;
  std::smatch found;
  const std::regex json(
      R"re(<pre id="measured">\{"width":(\d+),"control":(\d+),"cells":(\d+),"broken":(\[[^\]]*\]),"rows":(\d+),"tall":(\[[^\]]*\])\}</pre>)re");
  Measured measured;
  if (!std::regex_search(dom, found, json)) {
    ADD_FAILURE() << "no measure in the DOM: " << dom.substr(dom.size() > 2000 ? dom.size() - 2000 : 0);
    return measured;
  }
  measured.width = std::stoi(found[1]);
  measured.control = std::stoi(found[2]);
  measured.cells = std::stoi(found[3]);
  measured.broken = found[4];
  measured.rows = std::stoi(found[5]);
  measured.tall = found[6];
  return measured;
}

class FleetStatusBrowserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::access(kChromium, X_OK) != 0) GTEST_SKIP() << kChromium << " is not installed";
  }
  FleetServer fleet_;
  ScratchDir profile_;
};

TEST_F(FleetStatusBrowserTest, AttentionFirstAndEachCountLinksTheDevicesItCounts) {
  const std::string dom = Dom(profile_, fleet_.Url("/status"));
  const auto alarms = dom.find("<table id=\"alarms\">");
  const auto attention = dom.find("<table id=\"attention-devices\" class=\"fleet\">");
  const auto rest = dom.find("<table id=\"devices\" class=\"fleet\">");
  ASSERT_NE(rest, std::string::npos) << dom.substr(0, 4000);
  EXPECT_LT(dom.find("<h2 id=\"attention\">"), alarms);
  EXPECT_LT(alarms, attention);
  EXPECT_LT(attention, rest);
  EXPECT_EQ(RowIds(Table(dom, "<table id=\"attention-devices\"")),
            Where([](int index) { return Alarmed(index) || Failing(index) || Waiting(index); }));
  // The alarms by cabinet name, each linking its page.
  EXPECT_NE(Table(dom, "<table id=\"alarms\">")
                .find("<td><a href=\"status/device/1003\">Hall 0 cabinet 3 (1003)</a><span class=\"mark\">agent "
                      "failing</span></td><td>第一路防雷状态</td>"),
            std::string::npos);

  const struct {
    const char* text;  // the count's words after its number
    std::set<uint32_t> devices;
  } counts[] = {
      {" devices", Where([](int) { return true; })},
      {" answering", Where([](int index) { return !Waiting(index) && !Failing(index); })},
      {" failing", Where(Failing)},
      {" without a round yet", Where(Waiting)},
      {" with active alarms", Where(Alarmed)},
  };
  const auto links = SummaryLinks(dom);
  ASSERT_EQ(links.size(), std::size(counts) + 1) << "and the one to the alarms' table";
  EXPECT_EQ(links.back().first, "#alarms");
  for (std::size_t index = 0; index < std::size(counts); ++index) {
    const auto& [href, text] = links[index];
    SCOPED_TRACE(href);
    EXPECT_EQ(text, std::to_string(counts[index].devices.size()) + counts[index].text);
    const std::string target = href == "status" ? "/status" : "/status" + href;
    EXPECT_EQ(RowIds(Dom(profile_, fleet_.Url(target))), counts[index].devices);
  }
}

TEST_F(FleetStatusBrowserTest, ASitesViewShowsOnlyThatSite) {
  const std::string dom = Dom(profile_, fleet_.Url("/status?label.site=north"));
  EXPECT_EQ(RowIds(dom), Where([](int index) { return Labelled(index) && Site(index) == "north"; }));
  EXPECT_NE(dom.find("Showing site=north: 250 of 1000 devices."), std::string::npos);
  const HttpAnswer wrong = HttpRequest(fleet_.port(), "GET", "/status?site=north");
  EXPECT_EQ(wrong.status, 400);
  EXPECT_NE(wrong.body.find("site is no parameter the page knows"), std::string::npos) << wrong.body;
}

TEST_F(FleetStatusBrowserTest, NoCellWrapsInsideAWordAndARowIsOneLineOnADesktop) {
  // The copy without its reload, which the measure's time could reach.
  const std::string page = std::regex_replace(HttpRequest(fleet_.port(), "GET", "/status").body,
                                              std::regex("<meta http-equiv=\"refresh\"[^>]*>\n"), "");
  for (const int width : {1280, 390}) {
    SCOPED_TRACE(width);
    const Measured measured = Measure(profile_, page, width);
    EXPECT_EQ(measured.width, width);
    EXPECT_EQ(measured.control, 1) << "the control word is found broken";
    EXPECT_GT(measured.cells, 10000);
    EXPECT_EQ(measured.broken, "[]");
    EXPECT_GT(measured.rows, 800);
    if (width == 1280) {
      EXPECT_EQ(measured.tall, "[]") << "the rows of answering devices taller than a line";
    }
  }
  const ProcessResult shot =
      Chromium(profile_, {"--screenshot=" FLEET_SCREENSHOT, "--window-size=1280,900"}, fleet_.Url("/status"));
  ASSERT_EQ(shot.exit_code, 0) << shot.err;
  EXPECT_TRUE(IsPng(FLEET_SCREENSHOT));
}

TEST_F(FleetStatusBrowserTest, ACabinetsPageShowsItsStateAndAlarmsBeforeItsReadings) {
  for (const char* size : {"1280,900", "390,844"}) {
    const std::string dom = Dom(profile_, fleet_.Url("/status/device/1003"), size);
    const auto state = dom.find("<tr><th>state</th><td class=\"bad\">failing: ");
    const auto alarms = dom.find("<table id=\"alarms\">");
    ASSERT_NE(alarms, std::string::npos) << dom;
    EXPECT_LT(state, alarms);
    EXPECT_LT(alarms, dom.find("<table id=\"readings\">"));
    EXPECT_NE(dom.find("The agent is failing: these alarms are as it last reported them."), std::string::npos);
    EXPECT_NE(Table(dom, "<table id=\"alarms\">")
                  .find("<tr class=\"failing\"><td>第一路防雷状态 — Input 1 surge protector alarm</td>"),
              std::string::npos);
  }
}

}  // namespace
}  // namespace qiraoid
