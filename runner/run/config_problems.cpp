/*
 * Checks a configuration file in two stages and gives out its devices only when neither finds a
 * problem. CheckRunConfig applies the runner's rules to the text, then ProblemsOf adds what
 * DeviceSettingProblems says of each device's JSON. ReadAcceptedConfig returns the problems and
 * turns a RunnerError into one more such line; LoadAcceptedConfig logs them and lets the error
 * reach its caller.
 */
#include "runner/run/config_problems.h"

#include "device/settings_check.h"
#include "runner/base/runner_error.h"
#include "runner/config/config_file.h"
#include "runner/run/line_output.h"
#include "snmp/library/net_snmp_library.h"

namespace qiraoid {

namespace {

// The index counts from zero, and an id that is not an unsigned integer is left out: the third
// entry of a.json with id 12 is "configuration a.json: devices[2] (id 12)".
std::string EntryName(const std::string& config, std::size_t index, const Json::Value& device) {
  std::string name = "configuration " + config + ": devices[" + std::to_string(index) + "]";
  if (device["id"].isUInt()) name += " (id " + std::to_string(device["id"].asUInt()) + ")";
  return name;
}

std::vector<std::string> ProblemsOf(const CheckedRunConfig& checked, const std::string& path) {
  EnsureNetSnmpReady();  // deriving SNMPv3 keys, as the device does, needs the library
  std::vector<std::string> problems;
  for (std::size_t index = 0; index < checked.devices.size(); ++index) {
    // The problems run parallel to the devices, so one index picks the same entry in both, and the
    // lines come out grouped by entry.
    problems.insert(problems.end(), checked.problems[index].begin(), checked.problems[index].end());
    const Json::Value& device = checked.devices[index].json;
    for (const std::string& problem : DeviceSettingProblems(device)) {
      problems.push_back(EntryName(path, index, device) + ": " + problem);
    }
  }
  return problems;
}

}  // namespace

std::vector<std::string> ConfigurationProblems(const std::string& path, AgentUse agent_use) {
  std::vector<DeviceConfig> unused;
  return ReadAcceptedConfig(path, agent_use, &unused);
}

std::vector<std::string> ReadAcceptedConfig(const std::string& path, AgentUse agent_use,
                                            std::vector<DeviceConfig>* devices) {
  try {
    CheckedRunConfig checked = CheckRunConfig(ReadConfigFile(path), path, agent_use);
    std::vector<std::string> problems = ProblemsOf(checked, path);
    // The devices are moved out only after ProblemsOf has read them; with problems, the caller's
    // vector is left as it was.
    if (problems.empty()) *devices = std::move(checked.devices);
    return problems;
  } catch (const RunnerError& error) {
    return {error.what()};
  }
}

std::optional<std::vector<DeviceConfig>> LoadAcceptedConfig(const std::string& path, AgentUse agent_use) {
  CheckedRunConfig checked = CheckRunConfig(ReadConfigFile(path), path, agent_use);
  const std::vector<std::string> problems = ProblemsOf(checked, path);
  for (const std::string& problem : problems) Log(LogLevel::kError, problem);
  if (!problems.empty()) return std::nullopt;
  return std::move(checked.devices);
}

}  // namespace qiraoid
