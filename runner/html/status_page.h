// The status page a person reads in a browser: a summary (devices answering, failing, without a
// round yet; active alarms), a row per device with the failing ones first (its id linked to its own
// page and marked while alarms are active, its `name` label, agent, state with its cause and since
// when, last round, last pass's figures, request shape and bulk rest, whether it listens for
// notifications), then each active alarm by name with when it was raised. One HTML
// document that reloads itself and carries its own small style and no script; every text from a
// device or the configuration escaped.
#pragma once

#include <string>
#include <vector>

#include "runner/html/page_parts.h"
#include "runner/store/device_metrics.h"

namespace qiraoid {

inline constexpr char kStatusPath[] = "/status";

// `now` (seconds since the epoch) is the page's time: the ages are counted to it, and a bulk rest
// that ended before it is not told.
std::string StatusPage(const std::vector<DeviceMetrics>& devices, const std::string& version, double now);

}  // namespace qiraoid
