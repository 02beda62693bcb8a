// What a device's own page tells beyond the metrics: the last hour of its mapped columns and its
// last events, newest first, as the store copies them for one device.
#pragma once

#include <vector>

#include "runner/store/device_metrics.h"
#include "runner/store/event_ring.h"
#include "runner/store/trend_ring.h"

namespace qiraoid {

struct ReadingTrend {
  int column = 0;
  std::vector<TrendRing::Point> points;  // the last hour's, oldest first
};

// What the page tells of one device.
struct DeviceDetail {
  DeviceMetrics metrics;  // every signal as last reported; its driver's figures where known
  std::vector<ReadingTrend> trends;  // the mapped columns'
  std::vector<DeviceEvent> events;  // newest first
};

}  // namespace qiraoid
