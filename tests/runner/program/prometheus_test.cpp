// A real Prometheus (Debian's prometheus package) scrapes zrmhost run --metrics every second while
// the cabinet simulator serves the device; its HTTP API then shows the simulator's values, an
// alarm raised and cleared, and the driver's pass duration; with --web-config, it scrapes over TLS
// with basic authentication, and a wrong password is refused, or with a client certificate the
// configured CA signed, and a scrape without one is refused; with the shipped alerting rules, each
// alarm of a labelled cabinet and of an unlabelled one is an alert of its own, its texts naming the
// cabinet and the alarm. Skipped only when it is not installed.
#include <unistd.h>

#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <utility>

#include <gtest/gtest.h>

#include "tests/support/cabinet_agent.h"
#include "tests/support/http_client.h"
#include "tests/support/metrics_runner.h"
#include "tests/support/prometheus_server.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/subprocess.h"
#include "tests/support/web_guard_files.h"

namespace {

// A scrape configuration's job of the target on loopback, with more of its keys (indented by four).
std::string Job(const std::string& name, unsigned short target, const std::string& more = "") {
  // more must consist of whole lines ending in a newline, since jobs are joined by plain
  // concatenation and the next one starts right after it.
  return "  - job_name: " + name + "\n    static_configs:\n      - targets: ['127.0.0.1:" + std::to_string(target) +
         "']\n" + more;
}

TEST(RunnerPrometheus, ScrapesValuesAnAlarmRaisedAndClearedAndThePassDuration) {
  if (::access(kPrometheus, X_OK) != 0) GTEST_SKIP() << kPrometheus << " is not installed";
  CabinetAgent agent;
  // 123.25 is exact in binary, so it reads the same after passing through floating point.
  agent.SetColumns(4, {{5, "123.25"}});
  MetricsRunner runner({R"({"id": 12, "agent": ")" + agent.address() +
                        R"(", "address": 4, "appSetting": {"b_mode": "2", "max_repetitions": 100}})"});
  // Built after the runner, whose port the scrape configuration needs.
  Prometheus prometheus(Job("cabinets", runner.port()));

  EXPECT_TRUE(prometheus.Await(R"(qiraoid_cabinet_value{device="12",column="5"})", "123.25")) << prometheus.Log();
  // Read without waiting: the test counts on column 1 arriving with column 5.
  EXPECT_EQ(prometheus.Value(R"(qiraoid_cabinet_value{device="12",column="1"})"), "230.5");  // the default
  EXPECT_EQ(prometheus.Value(R"(qiraoid_alarm_active{device="12",signal="82"})"), "0");

  // The change has to be read in a later round and then be scraped, so it is awaited and not
  // checked at once.
  agent.SetColumns(4, {{324, "1"}});
  EXPECT_TRUE(prometheus.Await(
      R"(qiraoid_alarm_active{device="12",signal="82",id="120830170820",name="第一路防雷状态"})", "1"));
  // Cleared only after the raised alarm was seen in Prometheus; otherwise it could come and go
  // between two scrapes. The series must then fall to 0 and not vanish.
  agent.SetColumns(4, {{324, "0"}});
  EXPECT_TRUE(prometheus.Await(R"(qiraoid_alarm_active{device="12",signal="82",id="120830170820"})", "0"));

  // The comparison inside the query filters, so there is an answer only once the duration is above
  // 0 and no value needs to be given.
  EXPECT_TRUE(prometheus.Await(R"(qiraoid_last_pass_duration_seconds{device="12"} > 0)"));
  // up is written by Prometheus itself and is 1 when the last scrape succeeded.
  EXPECT_TRUE(prometheus.Await(R"(up{job="cabinets"})", "1"));
}

// The firing cabinet alarms' annotation `key`, by device and signal, once `count` of them fire with
// their descriptions; those firing after 90 s otherwise.
std::map<std::pair<std::string, std::string>, std::string> FiringAlarms(const Prometheus& prometheus, size_t count,
                                                                        const std::string& key) {
  // A steady clock keeps the limit at 90 s even if the system time is set meanwhile.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  for (;;) {
    // Started afresh on each turn, so an alert that has stopped firing is not carried over.
    std::map<std::pair<std::string, std::string>, std::string> firing;
    for (const Prometheus::Alert& alert : prometheus.Alerts()) {
      // Alerts still pending are passed over, as are those of other rules.
      if (alert.labels.at("alertname") != "QiraoidCabinetAlarm" || alert.state != "firing") continue;
      firing[{alert.labels.at("device"), alert.labels.at("signal")}] = alert.annotations.at(key);
    }
    // The number must match exactly: with more alerts than count the loop goes on to the deadline,
    // and the caller's comparison then shows the surplus.
    bool described = firing.size() == count;
    // A summary has the alarm's English description in parentheses, so one without a parenthesis
    // is not complete yet and is asked for again.
    for (const auto& fired : firing) described = described && fired.second.find("(") != std::string::npos;
    if (described || std::chrono::steady_clock::now() > deadline) return firing;
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
}

TEST(RunnerPrometheus, TheShippedRulesNameTheCabinetAndTheAlarmOfEachAlert) {
  if (::access(kPrometheus, X_OK) != 0) GTEST_SKIP() << kPrometheus << " is not installed";
  CabinetAgent::Options options;
  options.addresses = {4, 5};
  CabinetAgent agent(options);
  // Signal 82 is raised in both cabinets and 189 in one, which makes three alerts; two of them
  // differ only by device, so they must not be merged.
  agent.SetColumns(4, {{324, "1"}, {433, "1"}});  // signals 82 and 189
  agent.SetColumns(5, {{324, "1"}});
  // Device ids differ from the addresses 4 and 5, so a text quoting the wrong one would show.
  // Device 12 has no labels, and its summary falls back to its number.
  MetricsRunner runner({R"({"id": 102, "agent": ")" + agent.address() +
                            R"(", "address": 4, "labels": {"name": "Cabinet A-2", "site": "north hall"},)"
                            R"( "appSetting": {"b_mode": "2", "max_repetitions": 100}})",
                        R"({"id": 12, "agent": ")" + agent.address() +
                            R"(", "address": 5, "appSetting": {"b_mode": "2", "max_repetitions": 100}})"});
  Prometheus prometheus(Job("cabinets", runner.port()), {RULES_PATH});

  using Alarm = std::pair<std::string, std::string>;  // device, signal
  EXPECT_EQ(FiringAlarms(prometheus, 3, "summary"),
            (std::map<Alarm, std::string>{
                {{"102", "82"}, "Cabinet A-2 at north hall: 第一路防雷状态 (Input 1 surge protector alarm)"},
                {{"102", "189"}, "Cabinet A-2 at north hall: 温度1上上限告警 (Temperature 1 above upper-upper limit)"},
                {{"12", "82"}, "Device 12: 第一路防雷状态 (Input 1 surge protector alarm)"},
            }))
      << prometheus.Log();
  // at() throws if this alert is not among those returned, which fails the test.
  EXPECT_EQ(FiringAlarms(prometheus, 3, "description").at({"102", "189"}),
            "Alarm signal 189 of device 102 (Cabinet A-2) at north hall was raised in its last round: 温度1上上限告警, "
            "Temperature 1 above upper-upper limit (identifier 120830171890).");
}

TEST(RunnerPrometheus, ScrapesOverTlsWithBasicAuthenticationAndAWrongPasswordIsRefused) {
  if (::access(kPrometheus, X_OK) != 0) GTEST_SKIP() << kPrometheus << " is not installed";
  ScratchDir dir;
  const CertificateFiles certificate = WriteSelfSignedCertificate(dir.path());
  // The certificate and key are named without a directory; they were written to the scratch
  // directory where web.yml lies too.
  const std::string web_config = dir.Write("web.yml",
                                           "tls_server_config:\n  cert_file: cert.pem\n  key_file: key.pem\n"
                                           "basic_auth_users:\n  prometheus: " +
                                               BcryptHash("scrape-pw") + "\n");
  CabinetAgent agent;
  agent.SetColumns(4, {{5, "123.25"}});
  MetricsRunner runner({R"({"id": 12, "agent": ")" + agent.address() +
                        R"(", "address": 4, "appSetting": {"b_mode": "2", "max_repetitions": 100}})"},
                       {"--web-config", web_config});
  // The certificate is self-signed, so it serves as its own CA on the scraping side.
  const auto guarded = [&](const std::string& password) {
    return "    scheme: https\n    tls_config:\n      ca_file: " + certificate.cert +
           "\n    basic_auth:\n      username: prometheus\n      password: " + password + "\n";
  };
  // Both jobs scrape the same port and differ in the last letter of the password alone, so only
  // that can explain different outcomes.
  Prometheus prometheus(Job("guarded", runner.port(), guarded("scrape-pw")) +
                        Job("wrong", runner.port(), guarded("scrape-pv")));

  EXPECT_TRUE(prometheus.Await(R"(up{job="guarded"})", "1")) << prometheus.Log();
  EXPECT_TRUE(prometheus.Await(R"(qiraoid_cabinet_value{job="guarded",device="12",column="5"})", "123.25"));
  // Before its first scrape a job has no up sample, so 0 proves that a scrape was tried and
  // failed.
  EXPECT_TRUE(prometheus.Await(R"(up{job="wrong"})", "0"));
  // Counting no series gives an empty result and not 0. This means something only after the failed
  // scrape above.
  EXPECT_EQ(prometheus.Value(R"(count(qiraoid_rounds_total{job="wrong"}))"), "");
  // A request without credentials gets through the TLS handshake and is refused with an HTTP
  // status.
  EXPECT_EQ(HttpsRequest(runner.port(), certificate.cert, "GET", "/metrics").status, 401);
  // The password must not turn up in what the runner has written to standard error.
  EXPECT_EQ(runner.process().ErrorSoFar().find("scrape-pw"), std::string::npos);
}

TEST(RunnerPrometheus, ScrapesWithAClientCertificateAndOneWithoutIsRefused) {
  if (::access(kPrometheus, X_OK) != 0) GTEST_SKIP() << kPrometheus << " is not installed";
  ScratchDir dir;
  const CertificateFiles server = WriteSelfSignedCertificate(dir.path());
  // Without an issuer this one stands as the CA; the client's certificate below is signed with it.
  // The server's own certificate is separate, so each side checks the other against a different
  // root.
  const CertificateFiles ca = WriteCertificate(dir.path(), "scrapers-ca", nullptr);
  const CertificateFiles client = WriteCertificate(dir.path(), "prometheus", &ca);
  const std::string web_config =
      dir.Write("web.yml",
                "tls_server_config:\n  cert_file: cert.pem\n  key_file: key.pem\n"
                "  client_auth_type: RequireAndVerifyClientCert\n  client_ca_file: scrapers-ca.pem\n"
                "  min_version: TLS13\n");
  CabinetAgent agent;
  agent.SetColumns(4, {{5, "123.25"}});
  MetricsRunner runner({R"({"id": 12, "agent": ")" + agent.address() +
                        R"(", "address": 4, "appSetting": {"b_mode": "2", "max_repetitions": 100}})"},
                       {"--web-config", web_config});
  // Shared by both jobs: each trusts the server, so the client certificate is the only difference
  // between them.
  const std::string tls = "    scheme: https\n    tls_config:\n      ca_file: " + server.cert + "\n";
  Prometheus prometheus(
      Job("mutual", runner.port(), tls + "      cert_file: " + client.cert + "\n      key_file: " + client.key + "\n") +
      Job("anonymous", runner.port(), tls));

  EXPECT_TRUE(prometheus.Await(R"(up{job="mutual"})", "1")) << prometheus.Log();
  EXPECT_TRUE(prometheus.Await(R"(qiraoid_cabinet_value{job="mutual",device="12",column="5"})", "123.25"));
  EXPECT_TRUE(prometheus.Await(R"(up{job="anonymous"})", "0"));
  // Checked after the failed scrape, so the empty answer shows that no page got through.
  EXPECT_EQ(prometheus.Value(R"(count(qiraoid_rounds_total{job="anonymous"}))"), "");
}

}  // namespace
