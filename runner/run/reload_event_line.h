// The --json line for a reload of the run's configuration:
// {"event":"reload","config":"devices.json","successful":true,"added":[14],"removed":[9],
// "reset":[12],"renewed":[],"unchanged":3,"time":"..."}, or with "successful":false and the
// "cause" instead of the changes when nothing was changed.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "runner/run/config_changes.h"

namespace qiraoid {

// Changes made, and the cause when the reload was refused or went wrong on the way.
std::string ReloadEventLine(const std::string& config, const std::optional<ConfigChanges>& changes,
                            const std::string& cause, std::chrono::system_clock::time_point when);

}  // namespace qiraoid
