// What the status page of a thousand devices costs to make. First from devices as the text is
// given them: 1000 cabinets in mode 2 (312 alarm signals each, one of them raised), every tenth
// failing and every fiftieth without a round yet, each with its driver's figures and a bulk shape.
// Then as the server makes it, from the pages' store: the thousand labelled cabinets
// (labelled_devices.h, two labels each) with 20 alarms active.
// Prints the time per page and its bytes.
#include <cstdio>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/labelled_devices.h"
#include "runner/html/status_page.h"
#include "runner/store/metrics_store.h"

namespace {

constexpr int kDevices = 1000;
constexpr double kNow = 1796900000;
const std::string kSignalName = "\u7b2c\u4e00\u8def\u9632\u96f7\u72b6\u6001";

std::string SignalId(unsigned short number) {
  char id[16];
  std::snprintf(id, sizeof id, "12083017%03u0", number);
  return id;
}

qiraoid::DriverFigures Figures(int index) {
  qiraoid::DriverFigures figures;
  figures.passes = 12400;
  figures.last_pass.requests = 14;
  figures.last_pass.retransmissions = index % 7;
  figures.last_pass.seconds = 0.118;
  figures.agent = index % 10 == 0 ? qiraoid::AgentState::kFailing : qiraoid::AgentState::kAnswering;
  figures.cause = index % 10 == 0 ? "no answer within the time-out and its retries (or a wrong community)" : "";
  figures.agent_since = static_cast<std::time_t>(kNow) - 4000;
  figures.max_repetitions = 100;
  return figures;
}

qiraoid::DeviceMetrics OneDevice(int index) {
  qiraoid::DeviceMetrics device;
  device.id = 1000 + index;
  device.agent = "udp:10.20." + std::to_string(index / 250) + "." + std::to_string(index % 250) + ":161";
  device.rounds = index % 50 == 0 ? 0 : 12345;
  device.last_round_seconds = kNow - 3;
  for (unsigned short number = 1; number <= 312; ++number) {
    device.signals.push_back({number, SignalId(number), kSignalName, number == 82, kNow - 600});
  }
  device.figures = Figures(index);
  return device;
}

void BM_StatusPageOfAThousandDevices(benchmark::State& state) {
  std::vector<qiraoid::DeviceMetrics> devices;
  for (int index = 0; index < kDevices; ++index) devices.push_back(OneDevice(index));
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string page = qiraoid::StatusPage(devices, "1.0.0", kNow);
    bytes = page.size();
    benchmark::DoNotOptimize(page.data());
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_StatusPageOfAThousandDevices)->Unit(benchmark::kMillisecond)->UseRealTime();

// The labelled fleet as a round of each leaves it in the store: every fiftieth without a round
// yet, 312 signals reported for each, one raised on every fiftieth from the seventh.
qiraoid::MetricsStore& LabelledStore() {
  static qiraoid::MetricsStore* const store = [] {
    auto* kept = new qiraoid::MetricsStore(qiraoid::LabelledDevices(kDevices));
    const std::array<float, kQiraoidColumns> values{};
    for (int index = 0; index < kDevices; ++index) {
      const uint32_t id = static_cast<uint32_t>(1000 + index);
      if (index % 50 != 0) kept->Publish(id, values, Figures(index), kNow - 3);
      for (unsigned short number = 1; number <= 312; ++number) {
        const std::string signal_id = SignalId(number);
        kept->Signal(id, {number, signal_id, kSignalName, number == 82 && index % 50 == 7}, kNow - 600);
      }
    }
    return kept;
  }();
  return *store;
}

// The snapshot and the text, the driver's figures given, as the server makes the page.
void BM_StatusPageFromTheStore(benchmark::State& state) {
  const qiraoid::MetricsStore& store = LabelledStore();
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::vector<qiraoid::DeviceMetrics> devices = store.Snapshot(qiraoid::MetricsStore::Signals::kActive);
    for (std::size_t index = 0; index < devices.size(); ++index)
      devices[index].figures = Figures(static_cast<int>(index));
    const std::string page = qiraoid::StatusPage(devices, "1.0.0", kNow);
    bytes = page.size();
    benchmark::DoNotOptimize(page.data());
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_StatusPageFromTheStore)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(20)
    ->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
