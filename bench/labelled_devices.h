// The thousand labelled cabinets the pages' benchmarks feed their store with: ids from 1000, an
// agent each, and a name and a room as their labels.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "runner/config/run_config.h"

namespace qiraoid {

inline std::vector<DeviceConfig> LabelledDevices(int count) {
  std::vector<DeviceConfig> devices;
  for (int index = 0; index < count; ++index) {
    DeviceConfig device;
    device.id = static_cast<uint32_t>(1000 + index);
    device.agent = "udp:10.20." + std::to_string(index / 250) + "." + std::to_string(index % 250) + ":161";
    device.labels = {{"name", "Hall " + std::to_string(index / 20) + " cabinet " + std::to_string(index % 20)},
                     {"room", "B" + std::to_string(index % 7)}};
    device.json["address"] = 4;
    devices.push_back(device);
  }
  return devices;
}

}  // namespace qiraoid
