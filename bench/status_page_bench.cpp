// What the status page of a thousand devices costs to make: 1000 cabinets in mode 2 (312 alarm
// signals each, one of them raised), every tenth failing and every fiftieth without a round yet,
// each with its driver's figures and a bulk shape. Prints the time per page and its bytes.
#include <cstdio>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "runner/html/status_page.h"

namespace {

constexpr int kDevices = 1000;
constexpr double kNow = 1796900000;

qiraoid::DeviceMetrics OneDevice(int index) {
  qiraoid::DeviceMetrics device;
  device.id = 1000 + index;
  device.agent = "udp:10.20." + std::to_string(index / 250) + "." + std::to_string(index % 250) + ":161";
  device.rounds = index % 50 == 0 ? 0 : 12345;
  device.last_round_seconds = kNow - 3;
  for (unsigned short number = 1; number <= 312; ++number) {
    char id[16];
    std::snprintf(id, sizeof id, "12083017%03u0", number);
    device.signals.push_back({number, id, "\u7b2c\u4e00\u8def\u9632\u96f7\u72b6\u6001", number == 82, kNow - 600});
  }
  qiraoid::DriverFigures figures;
  figures.passes = 12400;
  figures.last_pass.requests = 14;
  figures.last_pass.retransmissions = index % 7;
  figures.last_pass.seconds = 0.118;
  figures.agent = index % 10 == 0 ? qiraoid::AgentState::kFailing : qiraoid::AgentState::kAnswering;
  figures.cause = index % 10 == 0 ? "no answer within the time-out and its retries (or a wrong community)" : "";
  figures.agent_since = static_cast<std::time_t>(kNow) - 4000;
  figures.max_repetitions = 100;
  device.figures = figures;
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

}  // namespace

BENCHMARK_MAIN();
