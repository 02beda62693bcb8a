/*
 * Builds the reload event as one JSON object by joining strings. An empty cause is what marks the
 * reload successful. Changes and cause are written independently, so a reload that went wrong on
 * the way can carry both.
 */
#include "runner/run/reload_event_line.h"

#include "runner/base/json_text.h"
#include "runner/base/rfc3339_time.h"

namespace qiraoid {

namespace {

std::string IdList(const std::vector<uint32_t>& ids) {
  std::string list = "[";
  for (std::size_t index = 0; index < ids.size(); ++index) {
    // Ids 14 and 9 give [14,9], and no ids give [].
    list += (index == 0 ? "" : ",") + std::to_string(ids[index]);
  }
  return list + "]";
}

std::string IdList(const std::vector<DeviceConfig>& configs) { return IdList(DeviceIds(configs)); }

}  // namespace

std::string ReloadEventLine(const std::string& config, const std::optional<ConfigChanges>& changes,
                            const std::string& cause, std::chrono::system_clock::time_point when) {
  std::string line = "{\"event\":\"reload\",\"config\":" + JsonQuoted(config) +
                     ",\"successful\":" + (cause.empty() ? "true" : "false");
  if (changes) {
    line += ",\"added\":" + IdList(changes->added) + ",\"removed\":" + IdList(changes->removed) +
            ",\"reset\":" + IdList(changes->reset) + ",\"renewed\":" + IdList(changes->renewed) +
            ",\"unchanged\":" + std::to_string(changes->unchanged);
  }
  if (!cause.empty()) line += ",\"cause\":" + JsonQuoted(cause);
  // Optional members bring their own leading comma, so the time can follow whichever of them were
  // written.
  return line + ",\"time\":" + JsonQuoted(Rfc3339(when)) + "}";
}

}  // namespace qiraoid
