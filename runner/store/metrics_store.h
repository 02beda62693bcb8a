// What the metrics and status pages show of each device as the host received it: its agent, the
// last round's values and time, the rounds so far, each alarm signal's last reported state with
// when it was raised; and for the device's own page, the last hour of its mapped columns and its
// last events (trend_ring.h, event_ring.h), a bounded space per device however long the run.
// As the host's listener and the driver's watcher it is written by the devices' threads; Snapshot
// and Detail may be called from any thread, a reload's Add, Reloaded, Remove, Arrange and Follow
// from one. Each device has a lock of its own, held only to copy, so a scrape holds up one device
// at a time, briefly; the set's lock is taken before a device's, and nothing is taken under them.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "runner/config/column_map.h"
#include "runner/config/run_config.h"
#include "runner/plugin_host/driver_link.h"
#include "runner/store/device_detail.h"
#include "runner/store/device_metrics.h"
#include "standin_host/standin_host.h"
#include "threads/mutex.h"

namespace qiraoid {

// The calendar time now, as the pages tell times: seconds since the epoch.
double SecondsSinceEpoch();

class MetricsStore : public standin::HostListener, public DriverWatcher {
 public:
  // With a driver, each round reads the device's figures for the events their changes make.
  explicit MetricsStore(const std::vector<DeviceConfig>& devices, const DriverLink* driver = nullptr);

  void OnPublished(ZRMVDevice& device, const std::string& record) override;
  void OnSignal(ZRMVDevice& device, const standin::SignalReport& state) override;
  void OnAgentChange(const AgentChange& change) override;

  // What those do, at a given time: a round's values with the device's figures then, a signal's
  // report, an agent's change.
  void Publish(uint32_t id, const std::array<float, kQiraoidColumns>& values,
               const std::optional<DriverFigures>& figures, double now) EXCLUDES(mutex_);
  void Signal(uint32_t id, const standin::SignalReport& state, double now) EXCLUDES(mutex_);
  void AgentChanged(const AgentChange& change, double now) EXCLUDES(mutex_);

  // Which signals a snapshot copies: every one (the metrics page), or the active ones (the status
  // page, which a thousand devices' 312 signals each would slow fivefold).
  enum class Signals { kAll, kActive };
  // The devices in the order given, without driver figures.
  std::vector<DeviceMetrics> Snapshot(Signals signals = Signals::kAll) const EXCLUDES(mutex_);
  // One device with every signal, as the metrics page tells it; nothing for an id the store does not hold.
  std::optional<DeviceMetrics> Device(uint32_t id) const EXCLUDES(mutex_);
  // One device with every signal, its trends in the hour up to `now` and its events; nothing for
  // an id the store does not hold.
  std::optional<DeviceDetail> Detail(uint32_t id, double now) const EXCLUDES(mutex_);

  // A device about to be created starts with nothing received; one added again starts anew.
  void Add(const DeviceConfig& device) EXCLUDES(mutex_);
  // What a reload did to a device, as an event: kAdded (before it is created, as Add), kNewSettings
  // (once it took them; its agent and labels as given) or kMadeAnew (before it is created again:
  // what it received starts anew, its trends and events go on).
  void Reloaded(const DeviceConfig& device, EventKind how, double now) EXCLUDES(mutex_);
  // Once the device is deleted, so that none of its threads still writes.
  void Remove(uint32_t id) EXCLUDES(mutex_);
  // Orders the devices as the configuration does and gives them its labels.
  void Arrange(const std::vector<DeviceConfig>& devices) EXCLUDES(mutex_);
  // The columns whose trends are kept: the map's, in its order.
  void Follow(const ColumnMap& columns) EXCLUDES(mutex_);

 private:
  // The driver's figures a round is compared with, for their changes.
  struct FigureMarks {
    long bulk_size = 0;
    uint64_t give_ups = 0;
    uint64_t notified = 0;
  };
  struct Entry {
    mutable Mutex mutex;
    DeviceMetrics metrics GUARDED_BY(mutex);
    std::map<unsigned short, SignalState> signals GUARDED_BY(mutex);
    std::vector<unsigned short> active GUARDED_BY(mutex);  // the active signals' numbers, in order
    TrendRing trend GUARDED_BY(mutex);
    EventRing events GUARDED_BY(mutex);
    std::optional<FigureMarks> marks GUARDED_BY(mutex);
  };
  // Lives until its device's Remove.
  Entry* Find(uint32_t id) const EXCLUDES(mutex_);
  static void Fresh(Entry& entry, const DeviceConfig& device) REQUIRES(entry.mutex);
  // The device's metrics with every signal, by number.
  static DeviceMetrics WithSignals(const Entry& entry) REQUIRES(entry.mutex);
  static void NoteFigures(Entry& entry, const DriverFigures& figures, uint32_t now) REQUIRES(entry.mutex);

  const DriverLink* driver_;
  mutable Mutex mutex_;  // held to find an entry, and while a snapshot copies them
  std::map<uint32_t, std::unique_ptr<Entry>> by_id_ GUARDED_BY(mutex_);
  std::vector<uint32_t> order_ GUARDED_BY(mutex_);
  std::vector<int> trend_columns_ GUARDED_BY(mutex_);
};

}  // namespace qiraoid
