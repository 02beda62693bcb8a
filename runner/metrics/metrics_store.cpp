#include "runner/metrics/metrics_store.h"

#include <chrono>

#include "runner/formats/record_text.h"

namespace qiraoid {

namespace {

double SecondsSinceEpoch() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

}  // namespace

MetricsStore::MetricsStore(const std::vector<DeviceConfig>& devices) {
  for (const DeviceConfig& device : devices) {
    entries_.push_back(std::make_unique<Entry>());
    entries_.back()->metrics.id = device.id;
    entries_.back()->metrics.agent = device.agent;
    by_id_[device.id] = entries_.back().get();
  }
}

MetricsStore::Entry* MetricsStore::Find(const ZRMVDevice& device) const {
  const auto found = by_id_.find(device.DataId());
  return found == by_id_.end() ? nullptr : found->second;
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
  const double raised = !state.active ? 0 : kept.active ? kept.raised_seconds : now;
  kept = {state.signal_no, state.signal_id, state.signal_name, state.active, raised};
}

std::vector<DeviceMetrics> MetricsStore::Snapshot() const {
  std::vector<DeviceMetrics> devices;
  devices.reserve(entries_.size());
  for (const auto& entry : entries_) {
    MutexLock guard(&entry->mutex);
    devices.push_back(entry->metrics);
    for (const auto& [number, signal] : entry->signals) devices.back().signals.push_back(signal);
  }
  return devices;
}

}  // namespace qiraoid
