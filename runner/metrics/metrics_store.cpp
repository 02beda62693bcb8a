/*
 * Gathers what the devices' threads report and copies it out for the pages. OnPublished and
 * OnSignal find their entry under the store's lock, release it, then write under the entry's own
 * lock. Arrange and Snapshot hold both, the store's taken first; code taking them the other way
 * round could deadlock.
 */
#include "runner/metrics/metrics_store.h"

#include <algorithm>

#include <chrono>

#include "runner/formats/record_text.h"

namespace qiraoid {

double SecondsSinceEpoch() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

MetricsStore::MetricsStore(const std::vector<DeviceConfig>& devices) {
  for (const DeviceConfig& device : devices) Add(device);
}

void MetricsStore::Add(const DeviceConfig& device) {
  auto entry = std::make_unique<Entry>();
  {
    MutexLock guard(&entry->mutex);
    entry->metrics.id = device.id;
    entry->metrics.agent = device.agent;
    entry->metrics.labels = device.labels;
  }
  MutexLock guard(&mutex_);
  // A device added again gets a fresh entry but keeps its place in the order.
  if (by_id_.count(device.id) == 0) order_.push_back(device.id);
  by_id_[device.id] = std::move(entry);
}

void MetricsStore::Remove(uint32_t id) {
  MutexLock guard(&mutex_);
  by_id_.erase(id);
  order_.erase(std::remove(order_.begin(), order_.end(), id), order_.end());
}

void MetricsStore::Arrange(const std::vector<DeviceConfig>& devices) {
  MutexLock guard(&mutex_);
  order_.clear();
  for (const DeviceConfig& device : devices) {
    const auto found = by_id_.find(device.id);
    // Only ids with an entry may enter the order, since Snapshot's at() throws for others. An
    // entry the list leaves out stays stored but is no longer shown.
    if (found == by_id_.end()) continue;
    order_.push_back(device.id);
    MutexLock entry_guard(&found->second->mutex);
    found->second->metrics.labels = device.labels;
  }
}

MetricsStore::Entry* MetricsStore::Find(const ZRMVDevice& device) const {
  MutexLock guard(&mutex_);
  const auto found = by_id_.find(device.DataId());
  return found == by_id_.end() ? nullptr : found->second.get();
}

void MetricsStore::OnPublished(ZRMVDevice& device, const std::string& record) {
  Entry* entry = Find(device);
  if (entry == nullptr || record.size() != kRecordBytes) return;
  const DecodedRecord decoded = DecodeRecord(record);
  const double now = SecondsSinceEpoch();
  MutexLock guard(&entry->mutex);
  entry->metrics.values = decoded.values;
  entry->metrics.last_round_seconds = now;
  ++entry->metrics.rounds;
}

void MetricsStore::OnSignal(ZRMVDevice& device, const standin::SignalReport& state) {
  Entry* entry = Find(device);
  if (entry == nullptr) return;
  const double now = SecondsSinceEpoch();
  MutexLock guard(&entry->mutex);
  SignalState& kept = entry->signals[state.signal_no];
  // A signal reported active again keeps its first time: raised at 100 and repeated at 160, it
  // still says 100. Clearing sets 0, so the next raise takes a new time.
  const double raised = !state.active ? 0 : kept.active ? kept.raised_seconds : now;
  kept = {state.signal_no, state.signal_id, state.signal_name, state.active, raised};
}

std::vector<DeviceMetrics> MetricsStore::Snapshot() const {
  MutexLock all(&mutex_);
  std::vector<DeviceMetrics> devices;
  devices.reserve(order_.size());
  for (const uint32_t id : order_) {
    const Entry* entry = by_id_.at(id).get();
    MutexLock guard(&entry->mutex);
    devices.push_back(entry->metrics);
    for (const auto& [number, signal] : entry->signals) devices.back().signals.push_back(signal);
  }
  return devices;
}

}  // namespace qiraoid
