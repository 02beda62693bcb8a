/*
 * Keeps the values in one flat array, a row of the followed columns per slot, with newest_ the row
 * being written. Record steps to the next slot when the minute advances and otherwise overwrites
 * the row; Points walks from the slot after newest_ round to newest_ itself.
 */
#include "runner/store/trend_ring.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qiraoid {

namespace {

constexpr float kNone = std::numeric_limits<float>::quiet_NaN();

uint32_t MinuteOf(double seconds) { return static_cast<uint32_t>(std::max(0.0, std::floor(seconds / 60))); }

}  // namespace

void TrendRing::Follow(const std::vector<int>& columns) {
  if (columns == columns_) return;
  // Before the first Record there are no rows to carry over, and Record sizes the array itself.
  std::vector<float> values(minutes_.empty() ? 0 : kMinutes * columns.size(), kNone);
  for (std::size_t to = 0; to < columns.size() && !minutes_.empty(); ++to) {
    const auto kept = std::find(columns_.begin(), columns_.end(), columns[to]);
    if (kept == columns_.end()) continue;
    const std::size_t from = static_cast<std::size_t>(kept - columns_.begin());
    for (std::size_t slot = 0; slot < kMinutes; ++slot) {
      values[slot * columns.size() + to] = values_[slot * columns_.size() + from];
    }
  }
  columns_ = columns;
  values_ = std::move(values);
}

void TrendRing::Record(double seconds, const std::array<float, kQiraoidColumns>& values) {
  if (columns_.empty()) return;
  if (minutes_.empty()) {
    minutes_.assign(kMinutes, 0);
    values_.assign(kMinutes * columns_.size(), kNone);
    // Starts at the last slot with stamp 0, so the first minute steps round to slot 0.
    newest_ = kMinutes - 1;
  }
  const uint32_t minute = MinuteOf(seconds);
  if (minute > minutes_[newest_]) {
    newest_ = (newest_ + 1) % kMinutes;
    minutes_[newest_] = minute;
  }
  float* slot = &values_[newest_ * columns_.size()];
  for (std::size_t index = 0; index < columns_.size(); ++index) slot[index] = values[columns_[index] - 1];
}

std::vector<TrendRing::Point> TrendRing::Points(std::size_t index, double now) const {
  std::vector<Point> points;
  if (minutes_.empty() || index >= columns_.size()) return points;
  // At minute 1000 the first is 941, sixty minutes counting both ends; the comparison keeps the
  // unsigned subtraction from wrapping.
  const uint32_t first = MinuteOf(now) >= kMinutes ? MinuteOf(now) - kMinutes + 1 : 0;
  for (std::size_t step = 1; step <= kMinutes; ++step) {
    const std::size_t slot = (newest_ + step) % kMinutes;
    const float value = values_[slot * columns_.size() + index];
    // After a pause, slots not yet reused still hold older minutes, which their stamps rule out.
    if (minutes_[slot] == 0 || minutes_[slot] < first || std::isnan(value)) continue;
    points.push_back({minutes_[slot] * 60.0, value});
  }
  return points;
}

}  // namespace qiraoid
