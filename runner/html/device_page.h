// A device's own page, below the status page (/status/device/12), for an operator who thinks in
// cabinets, what is wrong first: its name and labels, agent and state, rounds and the driver's
// figures, its active alarms (marked while the agent is failing), then its readings (the mapped
// columns by name, unit and labels, or without a map the columns that are not zero) with each
// mapped one's last hour as a trend, then its last events, newest first. Same style and reload as
// the status page, no script; every text from a device or the configuration escaped.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "runner/config/column_map.h"
#include "runner/store/device_detail.h"

namespace qiraoid {

// The device a path below the status page names ("device/12"), or nothing.
std::optional<uint32_t> DeviceIdOf(const std::string& below);

// `now` (seconds since the epoch) is the page's time.
std::string DevicePage(const DeviceDetail& device, const ColumnMap& columns, const std::string& version, double now);

// The page a path below the status page gets when it names no device the runner has: says so and
// leads back to the status page.
std::string NoDevicePage(const std::string& below);

}  // namespace qiraoid
