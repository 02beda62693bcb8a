// What a guarded scrape costs on a new connection and on a kept one, in one run: the exporter the
// runner uses serves the runner's own page over HTTPS behind basic authentication (a bcrypt of cost
// 10, checked once and then remembered), and a client that sets TCP_NODELAY, as Prometheus' Go
// client does, makes 200 scrapes each on a new TLS connection, 200 on new TLS connections without
// credentials (the 401), 200 on new plain HTTP connections, and first 200 one after another on one
// kept TLS connection, which then sits idle while the others are timed and until IDLE_SECONDS have
// passed, and scrapes once more. Prints each shape's median, 95th percentile and longest time, and
// how many took more than twice the median plus 5 ms.
// Run it as build/native/bench/tls_scrape_bench [IDLE_SECONDS] (60 when not given).
#include <netinet/in.h>
#include <netinet/tcp.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/host_name_verification.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include "exporter/exporter_server.h"
#include "exporter/web_config.h"
#include "runner/prometheus/metrics_page.h"
#include "tests/support/http_client.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/web_guard_files.h"

namespace qiraoid {
namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = boost::asio::ssl;
using tcp = boost::asio::ip::tcp;
using Clock = std::chrono::steady_clock;

constexpr int kScrapes = 200;
const char kPassword[] = "right horse";

// Sets TCP_NODELAY, as Go's net package does on every TCP connection.
template <typename Stream>
bool Connect(Stream& stream, unsigned short port) {
  beast::error_code error;
  stream.connect(tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), port), error);
  if (!error) stream.socket().set_option(tcp::no_delay(true), error);
  return !error;
}

// One GET of /metrics and its whole answer; the status, 0 when none came.
template <typename Stream>
int Scrape(Stream& stream, const std::string& authorization) {
  http::request<http::empty_body> request{http::verb::get, "/metrics", 11};
  request.set(http::field::host, "127.0.0.1");
  request.set(http::field::accept_encoding, "gzip");
  if (!authorization.empty()) request.set(http::field::authorization, authorization);
  beast::error_code error;
  http::write(stream, request, error);
  if (error) return 0;
  beast::flat_buffer buffer;
  http::response<http::string_body> response;
  http::read(stream, buffer, response, error);
  return error ? 0 : static_cast<int>(response.result_int());
}

// A TLS connection to the port, handshake done; none when it failed.
std::optional<beast::ssl_stream<beast::tcp_stream>> TlsConnection(boost::asio::io_context& io, ssl::context& tls,
                                                                  unsigned short port) {
  std::optional<beast::ssl_stream<beast::tcp_stream>> stream(std::in_place, io, tls);
  stream->set_verify_callback(ssl::host_name_verification("127.0.0.1"));
  beast::error_code error;
  if (!Connect(beast::get_lowest_layer(*stream), port)) return std::nullopt;
  stream->handshake(ssl::stream_base::client, error);
  if (error) return std::nullopt;
  return stream;
}

struct Shape {
  const char* what;
  std::vector<double> milliseconds = {};
  int unexpected = 0;  // answers of another status than the one asked for
};

double Milliseconds(Clock::duration taken) { return std::chrono::duration<double, std::milli>(taken).count(); }

void Time(Shape& shape, int expected, const std::function<int()>& scrape) {
  for (int each = 0; each < kScrapes; ++each) {
    const auto start = Clock::now();
    const int status = scrape();
    shape.milliseconds.push_back(Milliseconds(Clock::now() - start));
    shape.unexpected += status != expected;
  }
}

void Print(Shape shape) {
  std::vector<double>& times = shape.milliseconds;
  std::sort(times.begin(), times.end());
  const double median = times[times.size() / 2];
  const double bound = 2 * median + 5;
  const auto over = std::count_if(times.begin(), times.end(), [bound](double each) { return each > bound; });
  std::printf("%-40s median %6.2f ms  p95 %6.2f ms  longest %6.2f ms  over 2x median + 5 ms: %ld of %zu%s\n",
              shape.what, median, times[times.size() * 95 / 100], times.back(), static_cast<long>(over), times.size(),
              shape.unexpected == 0 ? "" : "  (answers of another status!)");
}

int Run(int idle_seconds) {
  ScratchDir dir;
  const CertificateFiles certificate = WriteSelfSignedCertificate(dir.path());
  const std::string config = dir.Write("web.yml",
                                       "tls_server_config:\n  cert_file: cert.pem\n  key_file: key.pem\n"
                                       "basic_auth_users:\n  prometheus: " +
                                           BcryptHash(kPassword, 10) + "\n");
  WebGuard guarded;
  WebGuard open;
  if (!ReadWebConfig(config, "zrmhost", &guarded).empty()) return 1;
  if (!ReadWebConfig(dir.Write("plain.yml", "basic_auth_users:\n  prometheus: " + BcryptHash(kPassword, 10) + "\n"),
                     "zrmhost", &open)
           .empty()) {
    return 1;
  }
  const auto page = [] { return RunnerPage({"1.0.0", ReadProcessFigures(), ReloadFigures{}}); };
  ExporterServer tls_server(ListenAddress{"127.0.0.1", 0}, ServerLimits{}, std::move(guarded));
  tls_server.Serve({{kMetricsPath, kMetricsContentType, page}});
  ExporterServer plain_server(ListenAddress{"127.0.0.1", 0}, ServerLimits{}, std::move(open));
  plain_server.Serve({{kMetricsPath, kMetricsContentType, page}});

  boost::asio::io_context io;
  ssl::context tls(ssl::context::tls_client);
  tls.load_verify_file(certificate.cert);
  tls.set_verify_mode(ssl::verify_peer);
  const std::string right = BasicAuthorization(std::string("prometheus:") + kPassword);

  std::optional<beast::ssl_stream<beast::tcp_stream>> kept = TlsConnection(io, tls, tls_server.port());
  if (!kept || Scrape(*kept, right) != 200) return 1;  // each server's one bcrypt, before any timing
  beast::tcp_stream first(io);
  if (!Connect(first, plain_server.port()) || Scrape(first, right) != 200) return 1;

  Shape again{"kept TLS connection, right password"};
  Time(again, 200, [&] { return Scrape(*kept, right); });
  const auto idle_since = Clock::now();
  Shape fresh{"new TLS connection, right password"};
  Time(fresh, 200, [&] {
    auto stream = TlsConnection(io, tls, tls_server.port());
    return stream ? Scrape(*stream, right) : 0;
  });
  Shape refused{"new TLS connection, no credentials (401)"};
  Time(refused, 401, [&] {
    auto stream = TlsConnection(io, tls, tls_server.port());
    return stream ? Scrape(*stream, "") : 0;
  });
  Shape plain{"new plain HTTP connection, right password"};
  Time(plain, 200, [&] {
    beast::tcp_stream stream(io);
    return Connect(stream, plain_server.port()) ? Scrape(stream, right) : 0;
  });
  for (const Shape& shape : {fresh, refused, plain, again}) Print(shape);

  // The kept connection has sat idle since its last scrape, while the new ones were timed.
  std::this_thread::sleep_until(idle_since + std::chrono::seconds(idle_seconds));
  const double idle = Milliseconds(Clock::now() - idle_since) / 1000;
  const auto start = Clock::now();
  const int status = Scrape(*kept, right);
  std::printf("kept TLS connection after %.1f s idle: status %d in %.2f ms (%s)\n", idle, status,
              Milliseconds(Clock::now() - start), status == 200 ? "no new handshake" : "the server closed it");
  return 0;
}

}  // namespace
}  // namespace qiraoid

int main(int argc, char** argv) {
  try {
    return qiraoid::Run(argc > 1 ? std::atoi(argv[1]) : 60);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "tls_scrape_bench: %s\n", error.what());
    return 1;
  }
}
