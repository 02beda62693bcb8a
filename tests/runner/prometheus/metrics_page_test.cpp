// The metrics page as text: each family told once, samples only for what is known, numbers in the
// syntax Prometheus reads, label values escaped.
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "runner/base/label_value.h"
#include "runner/prometheus/metrics_page.h"

namespace qiraoid {
namespace {

using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::Not;

std::vector<std::string> LinesStarting(const std::string& page, const std::string& start) {
  std::vector<std::string> lines;
  std::istringstream in(page);
  for (std::string line; std::getline(in, line);) {
    if (line.compare(0, start.size(), start) == 0) lines.push_back(line);
  }
  return lines;
}

RunnerMetrics Runner() {
  ProcessFigures process;
  process.cpu_seconds = 1.25;
  process.virtual_bytes = 123456789012;
  process.resident_bytes = 8192;
  process.start_time_seconds = 1796899000.5;
  process.open_fds = 17;
  process.max_fds = 1024;
  return {"1.0.0", process, std::nullopt};
}

DeviceMetrics Walked(uint32_t id) {
  DeviceMetrics device;
  device.id = id;
  device.rounds = 3;
  device.last_round_seconds = 1796900000.5;
  device.values[0] = 230.5f;
  device.values[1] = std::numeric_limits<float>::quiet_NaN();
  device.values[2] = -std::numeric_limits<float>::infinity();
  device.values[3] = 0.1f;
  device.signals = {{82, "120830170820", "市电\"A\"路断电", true}};
  DriverFigures figures;
  figures.passes = 4;
  figures.totals.requests = 56;
  figures.last_pass.seconds = 0.25;
  figures.agent = AgentState::kFailing;
  figures.cause = "a \"quoted\" cause\\with a\nbreak";
  device.figures = figures;
  return device;
}

TEST(MetricsPage, SamplesNumbersAndEscapes) {
  const std::string page = MetricsPage({Walked(12)}, Runner());
  for (const char* line : {
           "qiraoid_cabinet_value{device=\"12\",column=\"1\"} 230.5\n",
           "qiraoid_cabinet_value{device=\"12\",column=\"2\"} NaN\n",
           "qiraoid_cabinet_value{device=\"12\",column=\"3\"} -Inf\n",
           "qiraoid_cabinet_value{device=\"12\",column=\"4\"} 0.1\n",
           "qiraoid_cabinet_value{device=\"12\",column=\"1397\"} 0\n",
           "qiraoid_alarm_active{device=\"12\",signal=\"82\",id=\"120830170820\",name=\"市电\\\"A\\\"路断电\"} 1\n",
           "qiraoid_rounds_total{device=\"12\"} 3\n",
           "qiraoid_last_round_timestamp_seconds{device=\"12\"} 1796900000.5\n",
           "qiraoid_passes_total{device=\"12\"} 4\n",
           "qiraoid_requests_total{device=\"12\"} 56\n",
           "qiraoid_last_pass_duration_seconds{device=\"12\"} 0.25\n",
           "qiraoid_agent_answering{device=\"12\"} 0\n",
           "qiraoid_agent_failing{device=\"12\",cause=\"a \\\"quoted\\\" cause\\\\with a\\nbreak\"} 1\n",
           "qiraoid_build_info{version=\"1.0.0\"} 1\n",
           "process_cpu_seconds_total 1.25\n",
           "process_open_fds 17\n",
           "process_max_fds 1024\n",
           "process_virtual_memory_bytes 123456789012\n",
           "process_resident_memory_bytes 8192\n",
           "process_start_time_seconds 1796899000.5\n",
       }) {
    EXPECT_THAT(page, HasSubstr(line));
  }
}

TEST(MetricsPage, EachFamilyToldOnceAndOnlyKnownSamples) {
  DeviceMetrics fresh;  // no round yet, no figures: a plug-in without them
  fresh.id = 13;
  const std::string page =
      MetricsPage({Walked(12), fresh}, {"1.0.0", std::nullopt, std::nullopt});  // no process figures
  // Every family is told once whatever the devices: the same HELP lines as a page of none, each once.
  // Which families there are is README.md's table's (readme_metrics_test.cpp).
  EXPECT_THAT(LinesStarting(page, "# HELP "), ElementsAreArray(LinesStarting(MetricsPage({}, Runner()), "# HELP ")));
  std::vector<std::string> helps = LinesStarting(page, "# HELP ");
  EXPECT_EQ(std::set<std::string>(helps.begin(), helps.end()).size(), helps.size());
  EXPECT_THAT(page, HasSubstr("# TYPE qiraoid_rounds_total counter\n"));
  EXPECT_THAT(page, HasSubstr("# TYPE qiraoid_cabinet_value gauge\n"));
  EXPECT_THAT(page, HasSubstr("qiraoid_rounds_total{device=\"13\"} 0\n"));
  EXPECT_THAT(page, HasSubstr("qiraoid_build_info{version=\"1.0.0\"} 1\n"));
  EXPECT_THAT(LinesStarting(page, "process_"), ::testing::IsEmpty());
  for (const char* absent : {"qiraoid_cabinet_value{device=\"13\"", "qiraoid_alarm_active{device=\"13\"",
                             "qiraoid_last_round_timestamp_seconds{device=\"13\"", "qiraoid_passes_total{device=\"13\"",
                             "qiraoid_agent_answering{device=\"13\""}) {
    EXPECT_THAT(page, Not(HasSubstr(absent)));
  }
}

// The notification families have samples only for a device with a listening address, open or
// not: one per cause.
TEST(MetricsPage, NotificationFiguresOnlyForAListeningDevice) {
  DeviceMetrics listening = Walked(12);
  listening.figures->notifications.listening = true;
  listening.figures->notifications.open = true;
  listening.figures->notifications.passes = 7;
  listening.figures->notifications.dropped[static_cast<int>(NotificationDrop::kTooSoon)] = 3;
  DeviceMetrics shut_out = Walked(14);
  shut_out.figures->notifications.listening = true;
  const std::string page = MetricsPage({listening, Walked(13), shut_out}, Runner());
  EXPECT_THAT(LinesStarting(page, "qiraoid_notification_listening"),
              ElementsAreArray({"qiraoid_notification_listening{device=\"12\"} 1",
                                "qiraoid_notification_listening{device=\"14\"} 0"}));
  EXPECT_THAT(LinesStarting(page, "qiraoid_notification_passes_total{device=\"12\"}"),
              ElementsAreArray({"qiraoid_notification_passes_total{device=\"12\"} 7"}));
  EXPECT_THAT(LinesStarting(page, "qiraoid_notifications_dropped_total{device=\"12\""),
              ElementsAreArray({
                  "qiraoid_notifications_dropped_total{device=\"12\",cause=\"unknown_sender\"} 0",
                  "qiraoid_notifications_dropped_total{device=\"12\",cause=\"wrong_credentials\"} 0",
                  "qiraoid_notifications_dropped_total{device=\"12\",cause=\"garbage\"} 0",
                  "qiraoid_notifications_dropped_total{device=\"12\",cause=\"stopping\"} 0",
                  "qiraoid_notifications_dropped_total{device=\"12\",cause=\"too_soon\"} 3",
              }));
  EXPECT_THAT(page, Not(HasSubstr("_total{device=\"13\",cause=")));
}

ColumnMap Map(const char* text) {
  const ColumnMapReading reading = ReadColumnMap("columns.map", text, IsPageFamily);
  EXPECT_THAT(reading.problems, ::testing::IsEmpty());
  return reading.map;
}

// The mapped families come after the devices' own and before the runner's, each with its head; a
// device without a round has no sample in them.
const char kMappedFamilies[] =
    "# HELP phase_voltage_volts Cabinet columns 1, 2 as the column map names them (volts).\n"
    "# TYPE phase_voltage_volts gauge\n"
    "phase_voltage_volts{device=\"12\",phase=\"L1\",feed=\"A\"} 230.5\n"
    "phase_voltage_volts{device=\"12\",phase=\"L\\\"2\\\\\",feed=\"A\"} NaN\n"
    "# HELP load_ratio Cabinet column 4 as the column map names it (ratio).\n"
    "# TYPE load_ratio gauge\n"
    "load_ratio{device=\"12\"} 0.1\n"
    "# HELP cabinet_flag Cabinet column 1397 as the column map names it.\n"
    "# TYPE cabinet_flag gauge\n"
    "cabinet_flag{device=\"12\"} 0\n";

TEST(MetricsPage, ColumnMapAddsItsFamiliesAndChangesNothingElse) {
  DeviceMetrics fresh;
  fresh.id = 13;
  const std::vector<DeviceMetrics> devices = {Walked(12), fresh};
  const std::string plain = MetricsPage(devices, Runner());
  EXPECT_EQ(MetricsPage(devices, Runner(), ColumnMap{}), plain);

  std::string page = MetricsPage(devices, Runner(),
                                 Map("1 phase_voltage volts phase=L1 feed=A\n"
                                     "2 phase_voltage volts phase=\"L\\\"2\\\\\" feed=A\n"
                                     "4 load_ratio ratio\n"
                                     "1397 cabinet_flag\n"));
  const auto mapped = page.find(kMappedFamilies);
  ASSERT_NE(mapped, std::string::npos) << page.substr(page.find("# HELP qiraoid_agent_failing"));
  const std::string runner_head = "# HELP qiraoid_build_info ";
  EXPECT_EQ(page.compare(mapped + sizeof kMappedFamilies - 1, runner_head.size(), runner_head), 0);
  // Every other line as it was, qiraoid_cabinet_value's columns 1, 2 and 4 among them.
  EXPECT_EQ(page.erase(mapped, sizeof kMappedFamilies - 1), plain);
}

// kMapped takes qiraoid_cabinet_value out, head and samples, and nothing else: a device's values
// are then told by the map's families alone.
TEST(MetricsPage, MappedExportLeavesOutEveryColumnTheMapDoesNotName) {
  DeviceMetrics fresh;
  fresh.id = 13;
  const std::vector<DeviceMetrics> devices = {Walked(12), fresh};
  const ColumnMap map = Map("1 phase_voltage volts phase=L1\n4 load_ratio ratio\n1397 cabinet_flag\n");
  const std::string all = MetricsPage(devices, Runner(), map);
  const std::string mapped = MetricsPage(devices, Runner(), map, ColumnExport::kMapped);
  EXPECT_THAT(LinesStarting(mapped, "qiraoid_cabinet_value"), ::testing::IsEmpty());
  EXPECT_THAT(mapped, Not(HasSubstr(" qiraoid_cabinet_value ")));
  for (const char* line : {"phase_voltage_volts{device=\"12\",phase=\"L1\"} 230.5\n", "load_ratio{device=\"12\"} 0.1\n",
                           "cabinet_flag{device=\"12\"} 0\n"}) {
    EXPECT_THAT(mapped, HasSubstr(line));
  }
  std::string kept;
  std::istringstream in(all);
  for (std::string line; std::getline(in, line);) {
    if (line.find("qiraoid_cabinet_value") == std::string::npos) kept += line + '\n';
  }
  EXPECT_EQ(mapped, kept);
  // Without a map's families the page tells no column at all; the devices' other families stay.
  EXPECT_THAT(MetricsPage(devices, Runner(), {}, ColumnExport::kMapped),
              HasSubstr("qiraoid_rounds_total{device=\"13\"} 0\n"));
}

// promtool, where Debian's prometheus package is installed, finds nothing to say about a page with
// mapped families.
TEST(MetricsPage, PromtoolFindsNothingToSayWithAColumnMap) {
  if (::access("/usr/bin/promtool", X_OK) != 0) GTEST_SKIP() << "no /usr/bin/promtool";
  char path[] = "/tmp/metrics_page_XXXXXX";
  const int fd = ::mkstemp(path);
  ASSERT_GE(fd, 0);
  ::close(fd);
  std::ofstream(path) << MetricsPage(
      {Walked(12)}, Runner(),
      Map("1 phase_voltage volts phase=L1 feed=A\n2 phase_voltage volts phase=L2 feed=A\n"
          "3 feed_current amperes\n5 humidity percent site=\"room \\\"2\\\"\"\n"));
  const std::string said = std::string(path) + ".said";
  const int status =
      std::system(("/usr/bin/promtool check metrics < " + std::string(path) + " > " + said + " 2>&1").c_str());
  std::ifstream in(said);
  const std::string output((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::remove(path);
  std::remove(said.c_str());
  EXPECT_EQ(status, 0) << output;
  EXPECT_EQ(output, "");
}

// A device's labels follow `device` on every series of it; a series' own label that a device label
// names is written exported_<name>; a device without labels is written as it always was, and
// promtool reads the whole page.
TEST(MetricsPage, ADevicesLabelsAreOnEverySeriesOfItAndOnNoOther) {
  DeviceMetrics labelled = Walked(12);
  labelled.labels = {{"name", "Cabinet \"A-3\""}, {"phase", "all"}, {"site", "north\nhall"}};
  const ColumnMap map = Map("1 phase_voltage volts phase=L1 feed=A\n4 load_ratio ratio\n");
  const std::string page = MetricsPage({labelled, Walked(13)}, Runner(), map);
  const std::string head = "{device=\"12\",name=\"Cabinet \\\"A-3\\\"\",phase=\"all\",site=\"north\\nhall\"";
  std::size_t told = 0;
  std::istringstream in(page);
  for (std::string line; std::getline(in, line);) {
    if (line.find("{device=\"12\"") == std::string::npos) continue;
    ++told;
    EXPECT_NE(line.find(head), std::string::npos) << line;
  }
  EXPECT_GT(told, static_cast<std::size_t>(kQiraoidColumns));
  for (const std::string& line : {
           "qiraoid_alarm_active" + head +
               ",signal=\"82\",id=\"120830170820\",exported_name=\"市电\\\"A\\\"路断电\"} 1\n",
           "phase_voltage_volts" + head + ",exported_phase=\"L1\",feed=\"A\"} 230.5\n",
           "qiraoid_rounds_total" + head + "} 3\n",
       }) {
    EXPECT_THAT(page, HasSubstr(line));
  }
  const std::string plain = MetricsPage({Walked(12), Walked(13)}, Runner(), map);
  std::string plain_13;
  std::string page_13;
  for (const auto& [text, kept] : {std::pair{&plain, &plain_13}, std::pair{&page, &page_13}}) {
    std::istringstream lines(*text);
    for (std::string line; std::getline(lines, line);) {
      if (line.find("{device=\"13\"") != std::string::npos) *kept += line + '\n';
    }
  }
  EXPECT_EQ(page_13, plain_13);
  EXPECT_FALSE(page_13.empty());
  if (::access("/usr/bin/promtool", X_OK) != 0) return;
  char path[] = "/tmp/metrics_page_XXXXXX";
  const int fd = ::mkstemp(path);
  ASSERT_GE(fd, 0);
  ::close(fd);
  std::ofstream(path) << page;
  const int status =
      std::system(("/usr/bin/promtool check metrics < " + std::string(path) + " > /dev/null 2>&1").c_str());
  std::remove(path);
  EXPECT_EQ(status, 0);
}

// The lines of the page a scrape of that device alone would find there: every family's head up to
// the runner's own families, and the device's samples (the quote ends the id: "12" is not "120").
std::string DevicesPart(const std::string& page, uint32_t id) {
  const std::string mine = "{device=\"" + std::to_string(id) + "\"";
  std::string part;
  std::istringstream in(page.substr(0, page.find("# HELP qiraoid_build_info ")));
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("# ", 0) == 0 || line.find(mine) != std::string::npos) part += line + '\n';
  }
  return part;
}

// A probe's page is the metrics page's lines of that device, heads and all, with its labels, for
// each way of exporting the columns, a device without a round or figures too; never another
// device's samples nor the runner's own families.
TEST(MetricsPage, AProbeTellsTheDevicesOwnLinesOfTheMetricsPage) {
  DeviceMetrics labelled = Walked(12);
  labelled.labels = {{"name", "Cabinet A-3"}, {"site", "north"}};
  DeviceMetrics fresh;
  fresh.id = 1;
  const std::vector<DeviceMetrics> devices = {labelled, Walked(120), fresh, Walked(2)};
  const ColumnMap map = Map("1 phase_voltage volts phase=L1\n4 load_ratio ratio\n");
  for (const ColumnExport exported : {ColumnExport::kAll, ColumnExport::kMapped}) {
    const std::string page = MetricsPage(devices, Runner(), map, exported);
    for (const DeviceMetrics& device : devices) {
      const std::string probe = ProbePage(device, map, exported);
      EXPECT_EQ(probe, DevicesPart(page, device.id)) << "device " << device.id;
      EXPECT_THAT(probe, Not(HasSubstr("qiraoid_build_info")));
      EXPECT_THAT(probe, Not(HasSubstr("process_")));
    }
  }
  EXPECT_THAT(ProbePage(labelled),
              HasSubstr("qiraoid_rounds_total{device=\"12\",name=\"Cabinet A-3\",site=\"north\"} 3\n"));
  EXPECT_THAT(ProbePage(fresh), HasSubstr("qiraoid_rounds_total{device=\"1\"} 0\n"));
}

// Without the devices the page is the runner's families exactly as the full page ends with them.
TEST(MetricsPage, TheRunnersPageIsTheFullPagesEndAndNoDevice) {
  const std::string runner = RunnerPage(Runner());
  const std::string page = MetricsPage({Walked(12), Walked(13)}, Runner());
  ASSERT_GE(page.size(), runner.size());
  EXPECT_EQ(page.substr(page.size() - runner.size()), runner);
  EXPECT_EQ(runner.rfind("# HELP qiraoid_build_info ", 0), 0u) << runner;
  EXPECT_THAT(runner, Not(HasSubstr("device=")));
  EXPECT_THAT(runner, HasSubstr("process_open_fds 17\n"));
}

// The signal table is the runner's to tell, once per page whatever the devices (a labelled one
// among them), and never on a probe: a fleet of probed cabinets would store it once per cabinet.
TEST(MetricsPage, TheSignalTableIsToldOnceOnTheRunnersPageAndNeverOnAProbe) {
  DeviceMetrics labelled = Walked(12);
  labelled.labels = {{"name", "Cabinet A-3"}, {"description", "north feed"}};
  for (const std::string& page : {MetricsPage({labelled, Walked(13)}, Runner()), RunnerPage(Runner())}) {
    const std::vector<std::string> table = LinesStarting(page, "qiraoid_signal_info{");
    ASSERT_EQ(table.size(), 312u) << page;
    EXPECT_EQ(table[0],
              "qiraoid_signal_info{signal=\"1\",id=\"120830170010\",column=\"241\",name=\"第一路U1上上限\","
              "description=\"Input 1 phase voltage U1 above upper-upper limit\"} 1");
    EXPECT_EQ(table[81],
              "qiraoid_signal_info{signal=\"82\",id=\"120830170820\",column=\"324\",name=\"第一路防雷状态\","
              "description=\"Input 1 surge protector alarm\"} 1");
    EXPECT_EQ(table[311].rfind("qiraoid_signal_info{signal=\"312\",id=\"120830173120\",column=\"556\",", 0), 0u);
  }
  EXPECT_THAT(ProbePage(labelled), Not(HasSubstr("qiraoid_signal_info")));
}

TEST(MetricsPage, LabelValueEscapesOnlyWhatTheFormatAsks) {
  EXPECT_EQ(LabelValue("plain text: ä, tab\t"), "plain text: ä, tab\t");
  EXPECT_EQ(LabelValue("\\\"\n"), "\\\\\\\"\\n");
}

}  // namespace
}  // namespace qiraoid
