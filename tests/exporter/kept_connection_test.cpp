// A connection kept open between requests, under each guard: it may sit idle for the idle time,
// however short the time to send a request, which holds from a next request's first byte; at the
// cap an idle one is closed to make room for a new client.
#include <chrono>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "exporter/exporter_server.h"
#include "tests/support/guard_settings.h"

namespace qiraoid {
namespace {

const char kPage[] = "qiraoid_rounds_total{device=\"12\"} 7\n";
const char kHalfRequest[] = "GET /metrics HTTP/1.1\r\nHost: 127.0.0.1\r\n";

// A server of one page, and a connection to it that was served once.
class Kept {
 public:
  Kept(const GuardSettings& settings, const GuardSetting& setting, const ServerLimits& limits)
      : setting_(setting), server_(ListenAddress{"127.0.0.1", 0}, limits, settings.Guard(setting)) {
    server_.Serve({{"/metrics", "text/plain", [] { return std::string(kPage); }}});
    connection_ = settings.Connect(setting, server_.port());
    EXPECT_EQ(Scrape(*connection_), 200) << setting_.what;
  }
  int Scrape(HttpConnection& connection) const {
    const HttpAnswer answer = connection.Request("GET", "/metrics", GuardSettings::Known(setting_));
    return answer.body == kPage ? answer.status : -answer.status;
  }
  HttpConnection& connection() { return *connection_; }
  unsigned short port() const { return server_.port(); }

 private:
  const GuardSetting& setting_;
  ExporterServer server_;
  std::unique_ptr<HttpConnection> connection_;
};

TEST(KeptConnection, IdleForItsOwnTimeWhileABegunRequestHasTheRequestTime) {
  const GuardSettings settings;
  ServerLimits idle_short;
  idle_short.request_time = std::chrono::hours(1);
  idle_short.idle_time = std::chrono::milliseconds(50);  // the test waits for it, not the other way round
  for (const GuardSetting& setting : kGuardSettings) {
    Kept kept(settings, setting, idle_short);
    EXPECT_TRUE(kept.connection().ClosedByServer()) << setting.what << ": an idle connection outlived its bound";
  }

  ServerLimits request_short;
  request_short.request_time = std::chrono::milliseconds(500);
  request_short.idle_time = std::chrono::hours(1);
  std::vector<std::unique_ptr<Kept>> kept;
  for (const GuardSetting& setting : kGuardSettings)
    kept.push_back(std::make_unique<Kept>(settings, setting, request_short));
  // Three times the request time idle: a server that bounded it so has closed every one.
  std::this_thread::sleep_for(3 * request_short.request_time);
  for (std::size_t each = 0; each < kept.size(); ++each) {
    EXPECT_EQ(kept[each]->Scrape(kept[each]->connection()), 200) << kGuardSettings[each].what;
    ASSERT_TRUE(kept[each]->connection().Send(kHalfRequest)) << kGuardSettings[each].what;
  }
  for (std::size_t each = 0; each < kept.size(); ++each) {
    EXPECT_TRUE(kept[each]->connection().ClosedByServer())
        << kGuardSettings[each].what << ": a request begun after an idle time was not held to the request time";
  }
}

TEST(KeptConnection, AtTheCapTheConnectionIdleLongestIsClosedForANewClient) {
  const GuardSettings settings;
  ServerLimits limits;
  limits.request_time = std::chrono::hours(1);  // none is closed for its time: only to make room
  limits.idle_time = std::chrono::hours(1);
  limits.connections = 2;
  for (const GuardSetting& setting : kGuardSettings) {
    Kept kept(settings, setting, limits);
    const std::unique_ptr<HttpConnection> later = settings.Connect(setting, kept.port());
    ASSERT_EQ(kept.Scrape(*later), 200) << setting.what;
    const std::unique_ptr<HttpConnection> newest = settings.Connect(setting, kept.port());
    EXPECT_EQ(kept.Scrape(*newest), 200) << setting.what;
    EXPECT_TRUE(kept.connection().ClosedByServer()) << setting.what << ": the connection idle longest was kept";
    EXPECT_EQ(kept.Scrape(*later), 200) << setting.what << ": a connection idle less long was closed";
  }
}

}  // namespace
}  // namespace qiraoid
