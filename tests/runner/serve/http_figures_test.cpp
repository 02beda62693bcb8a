// The runner's page counts the server's clients: wrong passwords raise the 401s of the page asked
// for and the refused credentials by as many, and are told in one line, under plain HTTP and TLS;
// a server without users counts the same requests as answered and tells nothing.
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "exporter/exporter_server.h"
#include "runner/prometheus/metrics_page.h"
#include "runner/serve/metrics_run.h"
#include "tests/support/guard_settings.h"

namespace qiraoid {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::MatchesRegex;

constexpr int kWrong = 30;

TEST(HttpFigures, ThirtyWrongPasswordsCountThirtyRefusalsAndWriteOneLine) {
  const GuardSettings settings;
  for (const GuardSetting& setting : kGuardSettings) {
    std::vector<std::string> told;  // read once the server's thread has ended
    WebGuard guard = settings.Guard(setting);
    guard.tell = [&told](const std::string& line) { told.push_back(line); };
    ServerLimits limits;
    limits.failure_report = std::chrono::hours(1);  // no window ends within the test: the end tells it
    std::string page;
    {
      std::optional<ExporterServer> server;
      server.emplace(ListenAddress{"127.0.0.1", 0}, limits, std::move(guard));
      server->Serve({{kMetricsPath, kMetricsContentType, [&server] {
                        return RunnerPage({"1.0.0", std::nullopt, std::nullopt, HttpFiguresOf(server->Requests())});
                      }}});
      const auto connection = settings.Connect(setting, server->port());
      for (int each = 0; each < kWrong; ++each) {
        const HttpAnswer answer = connection->Request(
            "GET", "/metrics", {{"Authorization", BasicAuthorization("alice:guess " + std::to_string(each))}});
        EXPECT_EQ(answer.status, setting.users ? 401 : 200) << setting.what;
      }
      page = connection->Request("GET", "/metrics", GuardSettings::Known(setting)).body;
    }
    const std::string code = setting.users ? "401" : "200";
    EXPECT_THAT(page,
                ::testing::HasSubstr("\nqiraoid_http_requests_total{handler=\"/metrics\",code=\"" + code + "\"} 30\n"))
        << setting.what << ":\n"
        << page;
    EXPECT_THAT(page, ::testing::HasSubstr("\nqiraoid_http_failed_authentications_total " +
                                           std::string(setting.users ? "30" : "0") + "\n"))
        << setting.what;
    if (setting.users) {
      EXPECT_THAT(told,
                  ElementsAre(MatchesRegex("basic authentication: 30 failed password checks in the last [0-9]+ s")))
          << setting.what;
    } else {
      EXPECT_THAT(told, IsEmpty()) << setting.what;
    }
  }
}

}  // namespace
}  // namespace qiraoid
