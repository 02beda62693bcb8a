// What a scrape interval of a thousand cabinets costs the runner, in one run: one /metrics page
// against a thousand /probe?target=ID requests, as Prometheus scrapes a fleet one cabinet per
// target, and the /sd list it refreshes. 1000 devices in mode 2 (312 alarm signals each, one raised,
// two labels) are fed straight into the pages' store, whose pages the runner's exporter serves over
// loopback HTTP with gzip, as Prometheus asks; the probes go one after another on one kept-alive
// connection. Prints, per interval, the server thread's CPU, the bytes sent and the longest single
// scrape; then the same interval's text alone, made from the store without HTTP or gzip.
#include <pthread.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "bench/labelled_devices.h"
#include "exporter/exporter_server.h"
#include "runner/prometheus/discovery_page.h"
#include "runner/prometheus/metrics_page.h"
#include "runner/serve/probe_target.h"
#include "runner/store/metrics_store.h"

namespace qiraoid {
namespace {

namespace beast = boost::beast;
namespace http = beast::http;

constexpr int kDevices = 1000;
constexpr double kNow = 1796900000;

std::vector<DeviceConfig> Devices() { return LabelledDevices(kDevices); }

// A round of every device: its values and its 312 signals, signal 82 raised.
void Feed(MetricsStore& store) {
  std::array<float, kQiraoidColumns> values{};
  for (int column = 0; column < kQiraoidColumns; ++column) values[column] = 220.0f + (column * 7) % 23 + 0.25f;
  const std::string name = "\u7b2c\u4e00\u8def\u9632\u96f7\u72b6\u6001";
  for (int index = 0; index < kDevices; ++index) {
    const auto id = static_cast<uint32_t>(1000 + index);
    store.Publish(id, values, std::nullopt, kNow);
    for (unsigned short number = 1; number <= 312; ++number) {
      char signal_id[16];
      std::snprintf(signal_id, sizeof signal_id, "12083017%03u0", number);
      store.Signal(id, {number, signal_id, name, number == 82}, kNow);
    }
  }
}

// The driver's figures the server adds to each device, as the run reads them from the plug-in.
DriverFigures Figures() {
  DriverFigures figures;
  figures.passes = 12400;
  figures.passes_started = 12401;
  figures.totals.requests = 173600;
  figures.last_pass.requests = 14;
  figures.last_pass.seconds = 0.118;
  figures.agent = AgentState::kAnswering;
  return figures;
}

// The store served as the run serves it: the full page, a device's part, the discovery. The
// server's thread is noted at its first page, for its CPU clock.
class Served {
 public:
  Served() : store_(Devices()) {
    Feed(store_);
    const auto metrics = [this] {
      Note();
      std::vector<DeviceMetrics> devices = store_.Snapshot();
      for (DeviceMetrics& device : devices) device.figures = Figures();
      return MetricsPage(devices, {"1.0.0", ReadProcessFigures(), ReloadFigures{}});
    };
    const auto probe = [this](const std::string& query) {
      Note();
      const ProbeTarget target = ProbeTargetOf(query);
      std::optional<DeviceMetrics> device = target.id ? store_.Device(*target.id) : std::nullopt;
      if (!device) return RoutePage{404, "no such device\n", "text/plain"};
      device->figures = Figures();
      return RoutePage{200, ProbePage(*device)};
    };
    const auto discovery = [this] {
      Note();
      return DiscoveryPage(store_.Snapshot(MetricsStore::Signals::kActive));
    };
    server_.Serve({{kMetricsPath, kMetricsContentType, metrics},
                   {kProbePath, kMetricsContentType, nullptr, nullptr, probe},
                   {kDiscoveryPath, kDiscoveryContentType, discovery}});
  }

  unsigned short port() const { return server_.port(); }
  const MetricsStore& store() const { return store_; }
  // The server thread's CPU time so far; 0 before its first page.
  double CpuSeconds() const {
    if (!noted_.load()) return 0;
    clockid_t clock;
    timespec spent{};
    if (pthread_getcpuclockid(thread_, &clock) != 0 || clock_gettime(clock, &spent) != 0) return 0;
    return static_cast<double>(spent.tv_sec) + static_cast<double>(spent.tv_nsec) / 1e9;
  }

 private:
  void Note() {
    if (noted_.load()) return;
    thread_ = pthread_self();
    noted_.store(true);
  }

  MetricsStore store_;
  ExporterServer server_{ListenAddress{"127.0.0.1", 0}};
  pthread_t thread_{};
  std::atomic<bool> noted_{false};
};

// A scraper's kept-alive connection: each request's bytes received (gzip-compressed) and its time.
class Scraper {
 public:
  explicit Scraper(unsigned short port) : stream_(io_) {
    stream_.connect({boost::asio::ip::make_address("127.0.0.1"), port});
  }
  std::size_t Get(const std::string& target, double& longest) {
    const auto start = std::chrono::steady_clock::now();
    http::request<http::empty_body> request{http::verb::get, target, 11};
    request.set(http::field::host, "127.0.0.1");
    request.set(http::field::accept_encoding, "gzip");
    http::write(stream_, request);
    http::response_parser<http::string_body> parser;
    parser.body_limit(1ull << 32);
    http::read(stream_, buffer_, parser);
    longest = std::max(longest, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    if (parser.get().result_int() != 200) throw std::runtime_error(target + ": not served");
    return parser.get().body().size();
  }

 private:
  boost::asio::io_context io_;
  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
};

Served& Server() {
  static Served served;
  return served;
}

enum Shape { kOnePage, kProbes, kDiscovery };
const char* const kShapes[] = {"one /metrics page", "1000 /probe requests", "/sd"};

// One iteration is one scrape interval's requests of the shape.
void BM_IntervalOfAThousandCabinets(benchmark::State& state) {
  const auto shape = static_cast<Shape>(state.range(0));
  Served& served = Server();
  Scraper scraper(served.port());
  double longest = 0;
  std::size_t bytes = 0;
  const double cpu_before = served.CpuSeconds();
  for (auto _ : state) {
    if (shape == kOnePage) bytes += scraper.Get(kMetricsPath, longest);
    if (shape == kDiscovery) bytes += scraper.Get(kDiscoveryPath, longest);
    if (shape != kProbes) continue;
    for (int index = 0; index < kDevices; ++index) {
      bytes += scraper.Get(std::string(kProbePath) + "?target=" + std::to_string(1000 + index), longest);
    }
  }
  const auto intervals = static_cast<double>(state.iterations());
  state.counters["server_cpu_ms"] = (served.CpuSeconds() - cpu_before) * 1000 / intervals;
  state.counters["bytes"] = static_cast<double>(bytes) / intervals;
  state.counters["longest_ms"] = longest * 1000;
  state.SetLabel(kShapes[shape]);
}
BENCHMARK(BM_IntervalOfAThousandCabinets)
    ->DenseRange(kOnePage, kDiscovery)
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The same interval's text alone, without HTTP or gzip: how much of the server's CPU is making it.
void BM_TextOfAnInterval(benchmark::State& state) {
  const auto shape = static_cast<Shape>(state.range(0));
  const MetricsStore& store = Server().store();
  std::size_t bytes = 0;
  for (auto _ : state) {
    if (shape == kOnePage) {
      std::vector<DeviceMetrics> devices = store.Snapshot();
      for (DeviceMetrics& device : devices) device.figures = Figures();
      bytes += MetricsPage(devices, {"1.0.0", std::nullopt, ReloadFigures{}}).size();
      continue;
    }
    for (int index = 0; index < kDevices; ++index) {
      std::optional<DeviceMetrics> device = store.Device(static_cast<uint32_t>(1000 + index));
      device->figures = Figures();
      bytes += ProbePage(*device).size();
    }
  }
  state.counters["plain_bytes"] = static_cast<double>(bytes) / static_cast<double>(state.iterations());
  state.SetLabel(kShapes[shape]);
}
BENCHMARK(BM_TextOfAnInterval)
    ->DenseRange(kOnePage, kProbes)
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace qiraoid

BENCHMARK_MAIN();
