// What the pages tell of one device as the host received it: its agent and labels, the last
// round's values and time, the rounds so far, each alarm signal's last reported state and the
// driver's figures. The store keeps it; the pages read copies.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "device/snmp_qiraoid_data.h"
#include "runner/config/run_config.h"
#include "snmp/poll/driver_figures.h"

namespace qiraoid {

struct SignalState {
  unsigned short number = 0;
  std::string id;  // the signal's identifier, "120830170820"
  std::string name;  // as the signal table names it
  bool active = false;
  double raised_seconds = 0;  // since the epoch: when the report that raised it came; while active only
};

struct DeviceMetrics {
  uint32_t id = 0;
  std::string agent;  // the agent's address, as configured
  std::string address;  // the cabinet's device address ("4"), as configured; "" without one
  DeviceLabels labels;  // as configured
  uint64_t rounds = 0;
  double last_round_seconds = 0;  // since the epoch; with rounds > 0 only
  std::array<float, kQiraoidColumns> values{};  // the last round's; with rounds > 0 only
  std::vector<SignalState> signals;  // as last reported, by number; empty outside mode 2
  std::optional<DriverFigures> figures;  // nothing for a plug-in without them
};

}  // namespace qiraoid
