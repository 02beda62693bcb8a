/*
 * Keeps one entry per device under a lock of its own, found through a map and listed by an order
 * vector that share the set's lock. The listener calls add the time and pass on to Publish, Signal
 * and AgentChanged, which look the entry up, let the set's lock go and write under the entry's
 * lock alone. Snapshot, Device and Detail hold the set's lock while they copy, so no entry goes
 * away under them. Writers have no such hold: a device's threads must have ended before Remove, or
 * an Add of the same id, destroys its entry.
 */
#include "runner/store/metrics_store.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "runner/base/record_text.h"

namespace qiraoid {

namespace {

// Clamped before the cast, as converting a double outside the range of uint32_t is undefined; a
// time before the epoch becomes 0.
uint32_t EventTime(double seconds) { return static_cast<uint32_t>(std::clamp(seconds, 0.0, 4294967295.0)); }

// The configuration's "address" as it wrote it; the runner's check has made it a whole number.
std::string AddressOf(const DeviceConfig& device) {
  const Json::Value& address = device.json["address"];
  return address.isUInt() ? std::to_string(address.asUInt()) : "";
}

// Saturates at 4294967295 where a plain cast would wrap to a small count.
uint32_t Count(uint64_t value) { return static_cast<uint32_t>(std::min<uint64_t>(value, UINT32_MAX)); }

std::vector<int> MappedColumns(const ColumnMap& map) {
  std::vector<int> columns;
  for (const MappedMetric& metric : map.metrics) {
    for (const MappedColumn& column : metric.columns) columns.push_back(column.column);
  }
  return columns;
}

}  // namespace

double SecondsSinceEpoch() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

MetricsStore::MetricsStore(const std::vector<DeviceConfig>& devices, const DriverLink* driver) : driver_(driver) {
  for (const DeviceConfig& device : devices) Add(device);
}

// Leaves trend and events alone, so a device made anew keeps its history. Without marks, the next
// round's figures are a new baseline and make no events.
void MetricsStore::Fresh(Entry& entry, const DeviceConfig& device) {
  entry.metrics = DeviceMetrics();
  entry.metrics.id = device.id;
  entry.metrics.agent = device.agent;
  entry.metrics.address = AddressOf(device);
  entry.metrics.labels = device.labels;
  entry.signals.clear();
  entry.active.clear();
  entry.marks.reset();
}

void MetricsStore::Add(const DeviceConfig& device) {
  auto entry = std::make_unique<Entry>();
  MutexLock guard(&mutex_);
  {
    // No other thread can reach the entry yet; the lock is held because Fresh and the guarded
    // fields require it.
    MutexLock own(&entry->mutex);
    Fresh(*entry, device);
    entry->trend.Follow(trend_columns_);
  }
  // An id added again keeps its place in the order, while its former entry is destroyed with its
  // trend and events.
  if (by_id_.count(device.id) == 0) order_.push_back(device.id);
  by_id_[device.id] = std::move(entry);
}

void MetricsStore::Reloaded(const DeviceConfig& device, EventKind how, double now) {
  // kAdded replaces an entry already there; the other kinds reuse it and make one only for an id
  // not held. The second Find therefore has an entry to give, provided no Remove runs meanwhile.
  if (how == EventKind::kAdded || Find(device.id) == nullptr) Add(device);
  Entry* entry = Find(device.id);
  MutexLock guard(&entry->mutex);
  // For kNewSettings the values, signals and marks stay, and only the configured fields below are
  // replaced.
  if (how == EventKind::kMadeAnew) Fresh(*entry, device);
  entry->metrics.agent = device.agent;
  entry->metrics.address = AddressOf(device);
  entry->metrics.labels = device.labels;
  entry->events.Add({EventTime(now), how, 0, 0, 0, nullptr});
}

void MetricsStore::Remove(uint32_t id) {
  MutexLock guard(&mutex_);
  by_id_.erase(id);
  // The id leaves the map and the order under one hold of the lock, since Snapshot looks up each
  // ordered id with at(), which throws for a missing one.
  order_.erase(std::remove(order_.begin(), order_.end(), id), order_.end());
}

void MetricsStore::Arrange(const std::vector<DeviceConfig>& devices) {
  MutexLock guard(&mutex_);
  order_.clear();
  for (const DeviceConfig& device : devices) {
    const auto found = by_id_.find(device.id);
    // A configured device the store lacks is skipped. One the store holds but the configuration
    // omits drops out of Snapshot, though Device and Detail still find it.
    if (found == by_id_.end()) continue;
    order_.push_back(device.id);
    MutexLock entry_guard(&found->second->mutex);
    found->second->metrics.labels = device.labels;
  }
}

void MetricsStore::Follow(const ColumnMap& columns) {
  MutexLock guard(&mutex_);
  trend_columns_ = MappedColumns(columns);
  for (const auto& [id, entry] : by_id_) {
    MutexLock own(&entry->mutex);
    entry->trend.Follow(trend_columns_);
  }
}

MetricsStore::Entry* MetricsStore::Find(uint32_t id) const {
  MutexLock guard(&mutex_);
  const auto found = by_id_.find(id);
  return found == by_id_.end() ? nullptr : found->second.get();
}

void MetricsStore::OnPublished(ZRMVDevice& device, const std::string& record) {
  // A record of another length is dropped before decoding and does not count as a round.
  if (record.size() != kRecordBytes) return;
  // Read inside the round, so the figures are this round's; the book's lock is let go before ours.
  const std::optional<DriverFigures> figures = driver_ != nullptr ? driver_->Figures(device) : std::nullopt;
  Publish(device.DataId(), DecodeRecord(record).values, figures, SecondsSinceEpoch());
}

void MetricsStore::OnSignal(ZRMVDevice& device, const standin::SignalReport& state) {
  Signal(device.DataId(), state, SecondsSinceEpoch());
}

void MetricsStore::OnAgentChange(const AgentChange& change) { AgentChanged(change, SecondsSinceEpoch()); }

void MetricsStore::Publish(uint32_t id, const std::array<float, kQiraoidColumns>& values,
                           const std::optional<DriverFigures>& figures, double now) {
  Entry* entry = Find(id);
  if (entry == nullptr) return;
  MutexLock guard(&entry->mutex);
  entry->metrics.values = values;
  entry->metrics.last_round_seconds = now;
  ++entry->metrics.rounds;
  entry->trend.Record(now, values);
  if (figures) NoteFigures(*entry, *figures, EventTime(now));
}

// The first round's figures are the marks later ones are compared with.
void MetricsStore::NoteFigures(Entry& entry, const DriverFigures& figures, uint32_t now) {
  const FigureMarks marks{figures.max_repetitions, figures.totals.bulk_give_ups, figures.notifications.passes};
  if (entry.marks) {
    const FigureMarks& last = *entry.marks;
    // The size can move either way, so each change is told; a negative size is told as 0.
    if (marks.bulk_size != last.bulk_size) {
      entry.events.Add({now, EventKind::kBulkSize, 0, Count(static_cast<uint64_t>(std::max(0L, marks.bulk_size))),
                        Count(static_cast<uint64_t>(std::max(0L, last.bulk_size))), nullptr});
    }
    // Give-ups going from 5 to 8 make one event with number 3. A total that fell makes none and
    // simply becomes the next mark, which also keeps the unsigned subtraction from wrapping.
    if (marks.give_ups > last.give_ups) {
      entry.events.Add({now, EventKind::kBulkGiveUp, 0, Count(marks.give_ups - last.give_ups), 0, nullptr});
    }
    if (marks.notified > last.notified) {
      entry.events.Add({now, EventKind::kNotified, 0, Count(marks.notified - last.notified), 0, nullptr});
    }
  }
  entry.marks = marks;
}

void MetricsStore::Signal(uint32_t id, const standin::SignalReport& state, double now) {
  Entry* entry = Find(id);
  if (entry == nullptr) return;
  MutexLock guard(&entry->mutex);
  // A signal not seen before starts inactive here, so a first report makes an event only if it is
  // active.
  SignalState& kept = entry->signals[state.signal_no];
  if (kept.active != state.active) {
    const EventKind kind = state.active ? EventKind::kAlarmRaised : EventKind::kAlarmCleared;
    entry->events.Add({EventTime(now), kind, state.signal_no, 0, 0, nullptr});
    std::vector<unsigned short>& active = entry->active;
    // The list stays sorted: with 3 and 9 in it, 5 goes in before 9. Erasing needs no search for a
    // match, because a number is listed exactly while its kept state is active.
    const auto at = std::lower_bound(active.begin(), active.end(), state.signal_no);
    if (state.active) {
      active.insert(at, state.signal_no);
    } else {
      active.erase(at);
    }
  }
  // Worked out before kept is overwritten, as it needs the former state. Raised at 100 and
  // reported active again at 160, a signal still tells 100; once cleared it tells 0.
  const double raised = !state.active ? 0 : kept.active ? kept.raised_seconds : now;
  kept = {state.signal_no, state.signal_id, state.signal_name, state.active, raised};
}

void MetricsStore::AgentChanged(const AgentChange& change, double now) {
  Entry* entry = Find(change.device);
  if (entry == nullptr) return;
  MutexLock guard(&entry->mutex);
  // States other than these two leave no event.
  if (change.state == AgentState::kFailing) {
    entry->events.Add({EventTime(now), EventKind::kAgentFailing, 0, 0, 0, entry->events.Cause(change.cause)});
  } else if (change.state == AgentState::kAnswering) {
    // EventTime serves here to round and bound a duration, not a time: 12.6 seconds failed are
    // told as 13.
    entry->events.Add(
        {EventTime(now), EventKind::kAgentAnswering, 0, EventTime(std::round(change.failed_seconds)), 0, nullptr});
  }
}

std::vector<DeviceMetrics> MetricsStore::Snapshot(Signals signals) const {
  MutexLock all(&mutex_);
  std::vector<DeviceMetrics> devices;
  devices.reserve(order_.size());
  for (const uint32_t id : order_) {
    const Entry* entry = by_id_.at(id).get();
    MutexLock guard(&entry->mutex);
    devices.push_back(entry->metrics);
    if (signals == Signals::kActive) {
      // Both branches give the signals by ascending number; at() finds each one, since Signal
      // fills the map before it lists a number.
      for (const unsigned short number : entry->active) devices.back().signals.push_back(entry->signals.at(number));
    } else {
      for (const auto& [number, signal] : entry->signals) devices.back().signals.push_back(signal);
    }
  }
  return devices;
}

// The entry's own metrics never hold signals; each copy gets its list from the map.
DeviceMetrics MetricsStore::WithSignals(const Entry& entry) {
  DeviceMetrics device = entry.metrics;
  for (const auto& [number, signal] : entry.signals) device.signals.push_back(signal);
  return device;
}

std::optional<DeviceMetrics> MetricsStore::Device(uint32_t id) const {
  MutexLock all(&mutex_);
  const auto found = by_id_.find(id);
  if (found == by_id_.end()) return std::nullopt;
  const Entry& entry = *found->second;
  MutexLock guard(&entry.mutex);
  return WithSignals(entry);
}

std::optional<DeviceDetail> MetricsStore::Detail(uint32_t id, double now) const {
  MutexLock all(&mutex_);
  const auto found = by_id_.find(id);
  if (found == by_id_.end()) return std::nullopt;
  const Entry& entry = *found->second;
  MutexLock guard(&entry.mutex);
  // Metrics, trends and events are copied under one hold of the entry's lock, so no round or
  // signal lands between them.
  DeviceDetail detail;
  detail.metrics = WithSignals(entry);
  const std::vector<int>& columns = entry.trend.columns();
  for (std::size_t index = 0; index < columns.size(); ++index) {
    detail.trends.push_back({columns[index], entry.trend.Points(index, now)});
  }
  detail.events = entry.events.NewestFirst();
  return detail;
}

}  // namespace qiraoid
