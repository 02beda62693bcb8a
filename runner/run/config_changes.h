// What a reload must do to make the running devices match a new configuration: delete the devices
// it no longer names, create the new ones, give a changed device its settings again, and make anew
// a device whose change its settings call cannot make (its agent or address, which only Init
// reads, or a key removed, which a later InitSetting leaves as it was).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "runner/config/run_config.h"

namespace qiraoid {

struct ConfigChanges {
  std::vector<uint32_t> removed;
  std::vector<DeviceConfig> added;
  std::vector<DeviceConfig> reset;  // given their settings again, running on
  std::vector<DeviceConfig> renewed;  // deleted and created again
  std::size_t unchanged = 0;
};

// Each list in the order of the configuration it comes from.
ConfigChanges CompareConfigs(const std::vector<DeviceConfig>& running, const std::vector<DeviceConfig>& wanted);

// "2 added, 1 removed, 1 given new settings, 0 made anew, 5 unchanged".
std::string ChangesSummary(const ConfigChanges& changes);

}  // namespace qiraoid
