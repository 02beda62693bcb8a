// The status page a person reads in a browser, for a fleet: a summary whose counts link to the
// devices they count, then what needs attention (the active alarms by cabinet, each linking its
// page, and the devices with alarms, failing agents or no round yet), then the rest; a compact
// row per device (its id linked to its own page and marked while alarms are active, every
// configured label, agent, state and since how long, the last round's age, the last pass's
// seconds and retransmissions, request shape, notifications). The view (status_view.h) filters
// the devices by state and label and groups them by a label. One HTML document that reloads
// itself and carries its own small style and no script; every text from a device or the
// configuration escaped.
#pragma once

#include <string>
#include <vector>

#include "runner/html/page_parts.h"
#include "runner/html/status_view.h"
#include "runner/store/device_metrics.h"

namespace qiraoid {

inline constexpr char kStatusPath[] = "/status";

// `now` (seconds since the epoch) is the page's time: the ages are counted to it, and a bulk rest
// that ended before it is not told.
std::string StatusPage(const std::vector<DeviceMetrics>& devices, const std::string& version, double now,
                       const StatusView& view = StatusView());

// The page a query that names no view gets (with 400): the problem, the views there are, and a
// link to every device.
std::string NoViewPage(const std::string& problem);

}  // namespace qiraoid
