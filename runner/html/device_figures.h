// The driver's figures as a device's page tells them in full, one line each: the rounds, the last
// pass, the request shape with its bulk rest, and whether it listens for notifications.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "runner/store/device_metrics.h"

namespace qiraoid {

// Name and text of each line; nothing is told of figures the plug-in does not give.
std::vector<std::pair<std::string, std::string>> FigureLines(const DeviceMetrics& device, double now);

}  // namespace qiraoid
