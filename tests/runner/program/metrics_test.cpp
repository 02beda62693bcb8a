// zrmhost run --metrics with the real plug-in and the cabinet simulator: what the page shows, how
// the server answers each method, path and encoding, the landing and health pages behind the page's
// guard, and that clients which stall or never read hold up neither the devices nor the next client.
#include <sys/socket.h>
#include <netinet/in.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/absent_agent.h"
#include "tests/support/cabinet_agent.h"
#include "tests/support/event_log.h"
#include "tests/support/http_client.h"
#include "tests/support/metrics_runner.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/subprocess.h"
#include "tests/support/web_guard_files.h"

namespace {

// settings is pasted between the braces as it stands, so it must already be a comma-separated list
// of JSON members; neither it nor agent is escaped here.
std::string Device(int id, const std::string& agent, int address, const std::string& settings) {
  return "{\"id\": " + std::to_string(id) + ", \"agent\": \"" + agent + "\", \"address\": " + std::to_string(address) +
         ", \"appSetting\": {" + settings + "}}";
}

// Beside the live device 12: device 13's agent takes datagrams and never answers, nothing
// listens at device 14's.
class MetricsTest : public ::testing::Test {
 protected:
  // Columns are set before the runner is built, so the first round of device 12 already reads
  // them: column 324 at 1 raises signal 82 at once, and a test can wait for the alarm while the
  // round and pass counters still stand at 1. This is also why runner_ is a pointer filled in the
  // body and not in an initializer.
  MetricsTest() {
    agent_.SetColumns(4, {{1, "231.4"}, {324, "1"}});
    runner_ = std::make_unique<MetricsRunner>(std::vector<std::string>{
        Device(12, agent_.address(), 4, R"("b_mode": "2", "max_repetitions": 100)"),
        Device(13, silent_.address(), 5, R"("b_mode": "2", "timeout_seconds": 0.2, "retries": 1)"),
        Device(14, refusing_, 6, R"("b_mode": "2", "max_repetitions": 100)")});
  }

  // Members are destroyed in reverse order, so runner_, declared last, goes before the agents
  // whose addresses it was given.
  CabinetAgent agent_;
  absent_agent::BlackHole silent_;
  // Chosen once and kept, because the port is picked at run time and the failing cause expected on
  // the page has to quote the same address as the configuration.
  const std::string refusing_ = absent_agent::LoopbackAddress(AF_INET, absent_agent::ClosedUdpPort());
  std::unique_ptr<MetricsRunner> runner_;
};

// The failing causes of devices 13 and 14 are awaited before the page is taken, so one page can be
// checked for a live, a silent and a refusing agent together.
TEST_F(MetricsTest, PageShowsValuesAlarmsRoundsAndTheDriversFigures) {
  // The raw string needs the delimiter x because the cause itself contains a closing parenthesis
  // followed by a quote, which would end a plain raw string early.
  runner_->AwaitSample(R"x(qiraoid_agent_failing{device="13",cause="no answer within the time-out and its )x"
                       R"x(retries (or a wrong community)"})x");
  EXPECT_NE(runner_->AwaitSample(R"(qiraoid_agent_failing{device="14",cause="nothing listens at )" + refusing_ +
                                 R"(: port unreachable"})"),
            "");
  // A round's record and its alarms are told one after the other.
  ASSERT_NE(runner_->AwaitSample(
                R"(qiraoid_alarm_active{device="12",signal="82",id="120830170820",name="第一路防雷状态"})", "1"),
            "");
  // Everything below reads this one page, so its figures belong to the same moment. Waiting for
  // the round alone could yield a page on which the round is counted and its alarms are not yet
  // told, hence the wait for the alarm first.
  const std::string page = runner_->AwaitSample(R"(qiraoid_rounds_total{device="12"})", "1");
  ASSERT_NE(page, "");
  EXPECT_EQ(SampleValue(page, R"(qiraoid_cabinet_value{device="12",column="1"})"), "231.4");
  // The fixture never sets column 2; this is the simulator's default.
  EXPECT_EQ(SampleValue(page, R"(qiraoid_cabinet_value{device="12",column="2"})"), "229.8");
  EXPECT_EQ(LinesStartingWith(page, R"(qiraoid_cabinet_value{device="12",)"), 1397u);
  // A device that has completed no round has no value lines at all, as zeros would pass for
  // readings.
  EXPECT_EQ(LinesStartingWith(page, R"(qiraoid_cabinet_value{device="13",)"), 0u);
  EXPECT_EQ(
      SampleValue(page, R"(qiraoid_alarm_active{device="12",signal="82",id="120830170820",name="第一路防雷状态"})"),
      "1");
  // A signal that is not raised is told as 0 and not left out, so the 312 lines counted below
  // include the quiet ones.
  EXPECT_EQ(
      SampleValue(page, R"(qiraoid_alarm_active{device="12",signal="1",id="120830170010",name="第一路U1上上限"})"),
      "0");
  EXPECT_EQ(LinesStartingWith(page, R"(qiraoid_alarm_active{device="12",)"), 312u);
  // The time depends on the clock, so only its presence is checked.
  EXPECT_NE(SampleValue(page, R"(qiraoid_last_round_timestamp_seconds{device="12"})"), "");
  EXPECT_EQ(SampleValue(page, R"(qiraoid_passes_total{device="12"})"), "1");
  EXPECT_EQ(SampleValue(page, R"(qiraoid_passes_started_total{device="12"})"), "1");
  // A silent agent's pass asks again and again and never ends: it shows as begun.
  EXPECT_EQ(SampleValue(page, R"(qiraoid_passes_started_total{device="13"})"), "1");
  EXPECT_EQ(SampleValue(page, R"(qiraoid_passes_total{device="13"})"), "0");
  // Thirteen full requests bring 1300 columns and the fourteenth the last 97.
  EXPECT_EQ(SampleValue(page, R"(qiraoid_requests_total{device="12"})"), "14");  // 1397 columns, 100 a time
  EXPECT_EQ(SampleValue(page, R"(qiraoid_bulk_give_ups_total{device="12"})"), "0");
  EXPECT_NE(SampleValue(page, R"(qiraoid_last_pass_duration_seconds{device="12"})"), "");
  EXPECT_EQ(SampleValue(page, R"(qiraoid_agent_answering{device="12"})"), "1");
  EXPECT_EQ(SampleValue(page, R"(qiraoid_agent_answering{device="13"})"), "0");
  EXPECT_EQ(SampleValue(page, R"(qiraoid_rounds_total{device="13"})"), "0");
  // The version macro is a string literal that the preprocessor leaves between two raw strings,
  // and the three are joined at compile time.
  EXPECT_EQ(SampleValue(page, R"(qiraoid_build_info{version=")" QIRAOID_VERSION R"("})"), "1");
  EXPECT_NE(SampleValue(page, "process_resident_memory_bytes"), "");
  EXPECT_NE(SampleValue(page, "process_open_fds"), "");
  EXPECT_NE(SampleValue(page, "process_start_time_seconds"), "");
  // Device 13 waits 0.2 s and retries once, over and over, so these counters keep growing and have
  // no fixed value to compare with.
  EXPECT_NE(SampleValue(page, R"(qiraoid_silences_total{device="13"})"), "0");
  EXPECT_NE(SampleValue(page, R"(qiraoid_retransmissions_total{device="13"})"), "0");
  // A port-unreachable report is an answer of a kind: device 14 fails at once, so it counts
  // neither a silence nor a retransmission.
  EXPECT_EQ(SampleValue(page, R"(qiraoid_silences_total{device="14"})"), "0");
  EXPECT_EQ(SampleValue(page, R"(qiraoid_retransmissions_total{device="14"})"), "0");
  EXPECT_EQ(SampleValue(page, R"(qiraoid_rounds_total{device="14"})"), "0");

  // promtool, where Debian's prometheus package is installed, finds nothing to say about it.
  ScratchDir dir;
  // promtool reads the page from standard input, so it goes through a file that the shell
  // redirects.
  const std::string file = dir.Write("page.txt", page);
  if (::access("/usr/bin/promtool", X_OK) == 0) {
    const ProcessResult lint = RunProcess({"/bin/sh", "-c", "/usr/bin/promtool check metrics < " + file});
    EXPECT_EQ(lint.exit_code, 0) << lint.out << lint.err;
    // Both streams must be empty, so a remark fails the test whichever stream it is written to.
    EXPECT_EQ(lint.out + lint.err, "");
  }
}

// A column map names the columns it maps beside qiraoid_cabinet_value's, on the page run serves.
TEST(MetricsColumnMapTest, PageTellsMappedColumnsUnderTheirNames) {
  CabinetAgent agent;
  agent.SetColumns(4, {{1, "231.4"}});
  ScratchDir dir;
  // Each line gives a column, a name, a unit and labels: column 1 becomes phase_voltage_volts with
  // phase="L1". Columns 1 and 2 share the family and differ only in the phase label.
  const std::string map = dir.Write("columns.map", "1 phase_voltage volts phase=L1\n2 phase_voltage volts phase=L2\n");
  MetricsRunner runner({Device(12, agent.address(), 4, R"("max_repetitions": 100)")}, {"--column-map", map});
  const std::string page = runner.AwaitSample(R"(phase_voltage_volts{device="12",phase="L1"})");
  ASSERT_NE(page, "");
  EXPECT_EQ(SampleValue(page, R"(phase_voltage_volts{device="12",phase="L1"})"), "231.4");
  EXPECT_EQ(SampleValue(page, R"(phase_voltage_volts{device="12",phase="L2"})"), "229.8");
  EXPECT_EQ(SampleValue(page, R"(qiraoid_cabinet_value{device="12",column="1"})"), "231.4");
  EXPECT_NE(page.find("# TYPE phase_voltage_volts gauge\n"), std::string::npos);
}

// The names of the families the page tells (its TYPE lines) that are not the runner's own.
std::vector<std::string> MappedFamilies(const std::string& page) {
  std::vector<std::string> names;
  std::istringstream in(page);
  for (std::string line; std::getline(in, line);) {
    // rfind with position 0 is a prefix test, and 7 is the length of "# TYPE ". In "# TYPE
    // input_voltage_volts gauge" the next space is at 26, so 19 characters are taken from 7 on.
    // Other lines yield an empty name and are passed over.
    const std::string name = line.rfind("# TYPE ", 0) == 0 ? line.substr(7, line.find(' ', 7) - 7) : "";
    if (!name.empty() && name.rfind("qiraoid_", 0) != 0 && name.rfind("process_", 0) != 0) names.push_back(name);
  }
  // Names keep the page's order and repeats are not removed, so comparing the result with a list
  // also checks the order and that each family is declared once.
  return names;
}

// With --export-columns mapped the map's three columns are the only cabinet values on the page.
TEST(MetricsColumnMapTest, MappedExportServesTheMapsColumnsAlone) {
  CabinetAgent agent;
  agent.SetColumns(4, {{1, "231.4"}, {324, "1"}});
  ScratchDir dir;
  // The unit and the labels may be left out: column 14 has no label of its own beside device, and
  // column 324 without a unit keeps its bare name.
  const std::string map = dir.Write("columns.map",
                                    "1 input_voltage volts phase=L1\n14 input_frequency hertz\n"
                                    "324 surge_protector_state\n");
  MetricsRunner runner({Device(12, agent.address(), 4, R"("b_mode": "2", "max_repetitions": 100)")},
                       {"--column-map", map, "--export-columns", "mapped"});
  // A round's record and its alarms are told one after the other.
  ASSERT_NE(runner.AwaitSample(
                R"(qiraoid_alarm_active{device="12",signal="82",id="120830170820",name="第一路防雷状态"})", "1"),
            "");
  const std::string page = runner.AwaitSample(R"(qiraoid_rounds_total{device="12"})", "1");
  ASSERT_NE(page, "");
  EXPECT_EQ(SampleValue(page, R"(input_voltage_volts{device="12",phase="L1"})"), "231.4");
  // Column 14 is not set above, so 50 comes from the simulator.
  EXPECT_EQ(SampleValue(page, R"(input_frequency_hertz{device="12"})"), "50");
  EXPECT_EQ(SampleValue(page, R"(surge_protector_state{device="12"})"), "1");
  EXPECT_EQ(MappedFamilies(page),
            (std::vector<std::string>{"input_voltage_volts", "input_frequency_hertz", "surge_protector_state"}));
  // The search covers the whole page, so the family may not leave even a HELP or TYPE line behind.
  EXPECT_EQ(page.find("qiraoid_cabinet_value"), std::string::npos);
  // The rest of the page is as it always is: the alarm the column raises, the rounds.
  EXPECT_EQ(LinesStartingWith(page, R"(qiraoid_alarm_active{device="12",signal="82",)"), 1u);
}

TEST_F(MetricsTest, ServerAnswersEachMethodPathAndEncoding) {
  // Once every device has told what it will, the page keeps its lines from scrape to scrape.
  ASSERT_NE(runner_->AwaitSample(R"(qiraoid_cabinet_value{device="12",column="1"})"), "");
  // One wait for each device: until all three have told their lines, a later scrape could be
  // longer than an earlier one and the line counts compared below would differ.
  ASSERT_NE(runner_->AwaitSample(R"(qiraoid_agent_answering{device="13"})", "0"), "");
  ASSERT_NE(runner_->AwaitSample(R"(qiraoid_last_pass_duration_seconds{device="14"})"), "");
  const HttpAnswer plain = HttpRequest(runner_->port(), "GET", "/metrics");
  EXPECT_EQ(plain.status, 200);
  EXPECT_EQ(plain.headers.at("content-type"), "text/plain; version=0.0.4; charset=utf-8");
  EXPECT_EQ(plain.headers.count("content-encoding"), 0u);
  EXPECT_EQ(plain.body.rfind("# HELP qiraoid_cabinet_value ", 0), 0u) << plain.body.substr(0, 200);

  // br stands first in the list, yet the answer is gzip: the server has to look past an encoding
  // it does not choose.
  const HttpAnswer zipped = HttpRequest(runner_->port(), "GET", "/metrics", {{"Accept-Encoding", "br, gzip"}});
  EXPECT_EQ(zipped.status, 200);
  EXPECT_EQ(zipped.headers.at("content-encoding"), "gzip");
  // Only the number of lines is compared, because counters may move between the two requests.
  EXPECT_EQ(Lines(Gunzip(zipped.body)).size(), Lines(plain.body).size());
  // In HTTP a quality of 0 means not acceptable, so finding the word gzip in the header is not
  // enough to compress.
  const HttpAnswer refused_gzip = HttpRequest(runner_->port(), "GET", "/metrics", {{"Accept-Encoding", "gzip;q=0"}});
  EXPECT_EQ(refused_gzip.headers.count("content-encoding"), 0u);

  const HttpAnswer head = HttpRequest(runner_->port(), "HEAD", "/metrics");
  EXPECT_EQ(head.status, 200);
  // HEAD carries the length of the page but no body.
  EXPECT_GT(std::stoul(head.headers.at("content-length")), 1000u);
  EXPECT_EQ(head.body, "");
  // The query is not part of the path that is matched.
  EXPECT_EQ(HttpRequest(runner_->port(), "GET", "/metrics?debug=1").status, 200);

  // Near misses must not reach a page: a trailing slash, a longer name, a dot segment, a device
  // that is not configured and one that is no number.
  for (const char* path : {"/index.html", "/metrics/", "/metricsx", "/../metrics", "/-/ready", "/status/",
                           "/status/device/4294967295", "/status/device/x", "/status/devices"}) {
    EXPECT_EQ(HttpRequest(runner_->port(), "GET", path).status, 404) << path;
  }
  for (const char* method : {"POST", "PUT", "DELETE", "OPTIONS"}) {
    // Not const, because operator[] on the headers gives an empty value for a missing one; the
    // check then fails with the method named, where at() would throw.
    HttpAnswer answer = HttpRequest(runner_->port(), method, "/metrics");
    EXPECT_EQ(answer.status, 405) << method;
    EXPECT_EQ(answer.headers["allow"], "GET, HEAD") << method;
  }
}

// "/", "/-/healthy", "/probe" and "/sd" answer beside /metrics behind the same guard, and a web configuration that
// leaves the page open, or lets passwords cross in clear, is told in one line.
TEST(MetricsGuardTest, LandingAndHealthPagesStandBehindTheGuardOfTheMetrics) {
  CabinetAgent agent;
  ScratchDir dir;
  // The path stays the same for both cases; the file behind it is rewritten before each case
  // starts its own runner.
  const std::string web_config = dir.path() + "/web.yml";
  const struct {
    std::string text;
    const char* warning;
    bool guarded;
  } cases[] = {
      {"", "serves plain HTTP to anyone: the file turns on neither TLS nor users", false},
      {"basic_auth_users:\n  alice: " + BcryptHash("pw") + "\n",
       "basic_auth_users without tls_server_config: passwords cross the network in clear", true},
  };
  const std::vector<std::pair<std::string, std::string>> alice = {{"Authorization", BasicAuthorization("alice:pw")}};
  for (const auto& test : cases) {
    dir.Write("web.yml", test.text);
    MetricsRunner runner({Device(12, agent.address(), 4, R"("max_repetitions": 100)")}, {"--web-config", web_config});
    // The expected text runs from the level to the line's end, so the warning must carry nothing
    // more. It is looked for without waiting, right after the runner is built.
    EXPECT_NE(runner.process().ErrorSoFar().find("level=warn msg=\"web configuration " + web_config + ": " +
                                                 test.warning + "\"\n"),
              std::string::npos)
        << runner.process().ErrorSoFar();
    // No credentials are sent here, so the guarded case must answer 401 on each page, health
    // included, and the open one 200.
    for (const char* path : {"/", "/-/healthy", "/metrics", "/probe?target=12", "/sd"}) {
      EXPECT_EQ(HttpRequest(runner.port(), "GET", path).status, test.guarded ? 401 : 200) << path;
    }
    // The same credentials go to both cases: the open server must answer a request that carries
    // them too.
    HttpAnswer landing = HttpRequest(runner.port(), "GET", "/", alice);
    EXPECT_EQ(landing.status, 200);
    EXPECT_EQ(landing.headers["content-type"], "text/html; charset=utf-8");
    // NOLINTNEXTLINE(bugprone-suspicious-missing-comma): the version's literal follows "Version "
    for (const char* part : {"<title>zrmhost</title>", "Version " QIRAOID_VERSION, "<a href=\"metrics\">",
                             "<a href=\"status\">", "<a href=\"sd\">"}) {
      // The links looked for are relative, without a leading slash.
      EXPECT_NE(landing.body.find(part), std::string::npos) << part << " in " << landing.body;
    }
    const HttpAnswer health = HttpRequest(runner.port(), "GET", "/-/healthy", alice);
    EXPECT_EQ(health.status, 200);
    EXPECT_EQ(health.body, "Healthy\n");
    for (const char* path : {"/metrics", "/probe?target=12", "/sd"}) {
      EXPECT_EQ(HttpRequest(runner.port(), "GET", path, alice).status, 200) << path;
    }
  }
}

// The caller owns the socket and closes it.
int ConnectTo(unsigned short port) {
  const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The buffer is shrunk before connecting, because TCP settles its window scaling in the
  // handshake. Little of an unread page then fits on the client's side.
  const int small = 1024;  // a reader that takes almost nothing
  ::setsockopt(socket, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  EXPECT_EQ(::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  return socket;
}

TEST_F(MetricsTest, StalledAndNonReadingClientsHoldUpNeitherDevicesNorOtherClients) {
  std::vector<int> stalled;
  for (int i = 0; i < 3; ++i) {
    stalled.push_back(ConnectTo(runner_->port()));
    // The request breaks off inside its first line, so the server is left waiting for the rest.
    const std::string half = "GET /metr";
    EXPECT_EQ(::send(stalled.back(), half.data(), half.size(), 0), static_cast<ssize_t>(half.size()));
  }
  for (int i = 0; i < 3; ++i) {
    stalled.push_back(ConnectTo(runner_->port()));
    const std::string whole = "GET /metrics HTTP/1.1\r\nHost: x\r\n\r\n";  // and never read the answer
    EXPECT_EQ(::send(stalled.back(), whole.data(), whole.size(), 0), static_cast<ssize_t>(whole.size()));
  }
  // This scrape is itself a check: it has to be answered while six other connections are held
  // open. Its figure is the baseline for the wait below.
  const std::string rounds = SampleValue(runner_->Scrape(), R"(qiraoid_rounds_total{device="12"})");
  ASSERT_NE(rounds, "");
  // If 3 rounds were counted, this waits for 4, which device 12 reaches only by walking on while
  // the clients stall.
  const std::string later =
      runner_->AwaitSample(R"(qiraoid_rounds_total{device="12"})", std::to_string(std::stoi(rounds) + 1));
  EXPECT_NE(later, "") << "device 12 completed no further round while clients stalled";
  // Closed only now, so that the clients hold on through both checks.
  for (const int socket : stalled) ::close(socket);
}

}  // namespace
