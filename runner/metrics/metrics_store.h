// What the metrics and status pages show of each device as the host received it: its agent, the
// last round's values and time, the rounds so far, and each alarm signal's last reported state
// with when it was raised. As the host's
// listener it is written by the devices' threads; Snapshot may be called from any thread, a reload's
// Add, Remove and Arrange from one. Each device has a lock of its own, held only to copy, so a
// scrape holds up one device at a time, briefly.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "runner/formats/run_config.h"
#include "runner/metrics/metrics_page.h"
#include "standin_host/standin_host.h"
#include "threads/mutex.h"

namespace qiraoid {

// The calendar time now, as the pages tell times: seconds since the epoch.
double SecondsSinceEpoch();

class MetricsStore : public standin::HostListener {
 public:
  explicit MetricsStore(const std::vector<DeviceConfig>& devices);

  void OnPublished(ZRMVDevice& device, const std::string& record) override;
  void OnSignal(ZRMVDevice& device, const standin::SignalReport& state) override;

  // The devices in the order given, without driver figures.
  std::vector<DeviceMetrics> Snapshot() const EXCLUDES(mutex_);

  // A device about to be created starts with nothing received; one added again starts anew.
  void Add(const DeviceConfig& device) EXCLUDES(mutex_);
  // Once the device is deleted, so that none of its threads still writes.
  void Remove(uint32_t id) EXCLUDES(mutex_);
  // Orders the devices as the configuration does and gives them its labels.
  void Arrange(const std::vector<DeviceConfig>& devices) EXCLUDES(mutex_);

 private:
  struct Entry {
    mutable Mutex mutex;
    DeviceMetrics metrics GUARDED_BY(mutex);
    std::map<unsigned short, SignalState> signals GUARDED_BY(mutex);
  };
  // Lives until its device's Remove.
  Entry* Find(const ZRMVDevice& device) const EXCLUDES(mutex_);

  mutable Mutex mutex_;  // held to find an entry, and while a snapshot copies them
  std::map<uint32_t, std::unique_ptr<Entry>> by_id_ GUARDED_BY(mutex_);
  std::vector<uint32_t> order_ GUARDED_BY(mutex_);
};

}  // namespace qiraoid
