// What the device pages cost a thousand cabinets: 1000 devices in mode 2 (312 alarm signals each,
// one raised) with a 30-column map, fed an hour of 5 s rounds and 100 events each (the rings'
// worst case) straight into the pages' store at given times. Prints the memory the hour added
// (heap in use, from mallinfo2, and resident size, from /proc/self/statm), then the time to make
// one device's page and the status page from the store, as the server does (median of 20 runs).
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/labelled_devices.h"
#include "runner/html/device_page.h"
#include "runner/html/status_page.h"
#include "runner/store/metrics_store.h"

namespace qiraoid {
namespace {

constexpr int kDevices = 1000;
constexpr int kMapped = 30;
constexpr double kStart = 1796900000;
constexpr double kHour = 3600;
constexpr double kRound = 5;
const char* const kCauses[] = {"no answer within the time-out and its retries (or a wrong community)",
                               "port unreachable (ICMP): nothing listens at the agent's port",
                               "the agent's answer is not the table's: its community or view is wrong"};

ColumnMap ThirtyColumns() {
  ColumnMap map;
  for (int input = 0; input < 3; ++input) {
    MappedMetric metric{"input_" + std::to_string(input + 1) + "_reading", "volts", {}};
    for (int phase = 0; phase < kMapped / 3; ++phase) {
      metric.columns.push_back({10 + input * 40 + phase, {{"phase", "L" + std::to_string(phase + 1)}}});
    }
    map.metrics.push_back(metric);
  }
  return map;
}

std::vector<DeviceConfig> Devices() { return LabelledDevices(kDevices); }

DriverFigures Figures(long bulk_size) {
  DriverFigures figures;
  figures.passes = 12400;
  figures.last_pass.requests = 14;
  figures.last_pass.seconds = 0.118;
  figures.agent = AgentState::kAnswering;
  figures.max_repetitions = bulk_size;
  return figures;
}

std::array<float, kQiraoidColumns> Values(int step) {
  std::array<float, kQiraoidColumns> values{};
  for (int column = 0; column < kQiraoidColumns; ++column) values[column] = 220.0f + (column * 7 + step) % 23;
  return values;
}

// Every device's signals as a mode-2 round reports them, signal 82 raised or not.
void ReportSignals(MetricsStore& store, double now, bool raised) {
  const std::string name = "\u7b2c\u4e00\u8def\u9632\u96f7\u72b6\u6001";
  for (int index = 0; index < kDevices; ++index) {
    for (unsigned short number = 1; number <= 312; ++number) {
      char id[16];
      std::snprintf(id, sizeof id, "12083017%03u0", number);
      const std::string signal_id = id;
      store.Signal(static_cast<uint32_t>(1000 + index), {number, signal_id, name, raised && number == 82}, now);
    }
  }
}

// An hour of rounds for every device.
void FeedAnHour(MetricsStore& store) {
  const std::array<float, kQiraoidColumns> values = Values(0);
  for (int round = 1; round * kRound <= kHour; ++round) {
    const double at = round * kRound;
    const std::array<float, kQiraoidColumns> now_values = Values(static_cast<int>(at / 60));
    for (int index = 0; index < kDevices; ++index) {
      store.Publish(static_cast<uint32_t>(1000 + index), at < kHour / 2 ? values : now_values, Figures(100),
                    kStart + at);
    }
  }
}

// A hundred events for every device: alarms raised and cleared, the agent failing with one of
// three causes and answering again, the bulk size changing.
void FeedEvents(MetricsStore& store) {
  const std::string id = "120830170830", name = "\u7b2c\u4e8c\u8def\u9632\u96f7\u72b6\u6001";
  for (int index = 0; index < kDevices; ++index) {
    const uint32_t device = static_cast<uint32_t>(1000 + index);
    for (int event = 0; event < 100; ++event) {
      const double at = kStart + event;
      switch (event % 5) {
        case 0: store.Signal(device, {83, id, name, true}, at); break;
        case 1: store.Signal(device, {83, id, name, false}, at); break;
        case 2: store.AgentChanged({device, AgentState::kFailing, "", kCauses[event % 3], 0}, at); break;
        case 3: store.AgentChanged({device, AgentState::kAnswering, "", "", 30}, at); break;
        default: store.Publish(device, Values(event), Figures(event % 2 == 0 ? 50 : 100), at); break;
      }
    }
  }
}

struct Memory {
  double heap = 0;  // bytes malloc holds for the program
  double resident = 0;  // bytes of the process in memory
};

Memory Measure() {
  malloc_trim(0);
  Memory memory;
  memory.heap = static_cast<double>(mallinfo2().uordblks);
  std::ifstream statm("/proc/self/statm");
  long size = 0, resident = 0;
  statm >> size >> resident;
  memory.resident = static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE));
  return memory;
}

MetricsStore* store = nullptr;
const ColumnMap* map = nullptr;
const double kPageTime = kStart + kHour;

void BM_DevicePage(benchmark::State& state) {
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::optional<DeviceDetail> device = store->Detail(1500, kPageTime);
    device->metrics.figures = Figures(100);
    const std::string page = DevicePage(*device, *map, "1.0.0", kPageTime);
    bytes = page.size();
    benchmark::DoNotOptimize(page.data());
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_DevicePage)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(20)->ReportAggregatesOnly(true);

void BM_StatusPageFromTheStore(benchmark::State& state) {
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::vector<DeviceMetrics> devices = store->Snapshot(MetricsStore::Signals::kActive);
    for (DeviceMetrics& device : devices) device.figures = Figures(100);
    const std::string page = StatusPage(devices, "1.0.0", kPageTime);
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
}  // namespace qiraoid

int main(int argc, char** argv) {
  using namespace qiraoid;
  const ColumnMap columns = ThirtyColumns();
  MetricsStore kept(Devices());
  ReportSignals(kept, kStart, false);  // the signals' own memory is the store's without the rings
  const Memory before = Measure();
  kept.Follow(columns);
  ReportSignals(kept, kStart, true);
  FeedAnHour(kept);
  FeedEvents(kept);
  const Memory after = Measure();
  std::printf("an hour of %d devices' trends (%d columns) and %d events each: heap %+.2f MiB, resident %+.2f MiB\n",
              kDevices, kMapped, 100, (after.heap - before.heap) / 1048576,
              (after.resident - before.resident) / 1048576);
  store = &kept;
  map = &columns;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
