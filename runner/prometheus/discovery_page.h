// Prometheus' HTTP service discovery of the devices: a JSON list of target groups, one per device,
// its target the device id (for /probe?target=ID), its labels the configuration's beside
// __meta_qiraoid_agent and __meta_qiraoid_address, which relabelling may use and Prometheus drops.
#pragma once

#include <string>
#include <vector>

#include "runner/prometheus/metrics_page.h"

namespace qiraoid {

inline constexpr char kDiscoveryPath[] = "/sd";
inline constexpr char kDiscoveryContentType[] = "application/json";

// The devices in the order given; their values and signals are not read.
std::string DiscoveryPage(const std::vector<DeviceMetrics>& devices);

}  // namespace qiraoid
