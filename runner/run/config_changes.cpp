/*
 * Sorts two device lists, matched by id, into the work a reload has to do. CompareConfigs indexes
 * the running devices, puts each wanted one in a single class by comparing its JSON, then walks
 * the running list for ids nobody wants any more. ChangesSummary puts the resulting counts into
 * words.
 */
#include "runner/run/config_changes.h"

#include <map>
#include <string>

namespace qiraoid {

namespace {

// Whether `after` lacks a member `before` has, at the top or in appSetting.
bool KeyRemoved(const Json::Value& before, const Json::Value& after) {
  for (const std::string& key : before.getMemberNames()) {
    if (!after.isMember(key)) return true;
  }
  const Json::Value& app_before = before["appSetting"];
  const Json::Value& app_after = after["appSetting"];
  // Without an appSetting object before, there were no keys in it to lose; an object that has
  // since gone or become another type has lost them.
  if (!app_before.isObject()) return false;
  if (!app_after.isObject()) return true;
  for (const std::string& key : app_before.getMemberNames()) {
    if (!app_after.isMember(key)) return true;
  }
  return false;
}

bool NeedsNewDevice(const DeviceConfig& before, const DeviceConfig& after) {
  return before.agent != after.agent || before.json["address"] != after.json["address"] ||
         KeyRemoved(before.json, after.json);
}

}  // namespace

ConfigChanges CompareConfigs(const std::vector<DeviceConfig>& running, const std::vector<DeviceConfig>& wanted) {
  // The pointers lead into running, which outlives this map, so no configuration is copied for the
  // lookup.
  std::map<uint32_t, const DeviceConfig*> before;
  for (const DeviceConfig& config : running) before[config.id] = &config;
  std::map<uint32_t, bool> kept;
  ConfigChanges changes;
  for (const DeviceConfig& config : wanted) {
    kept[config.id] = true;
    const auto found = before.find(config.id);
    if (found == before.end()) {
      changes.added.push_back(config);
    } else if (found->second->json == config.json) {
      ++changes.unchanged;
    } else if (NeedsNewDevice(*found->second, config)) {
      changes.renewed.push_back(config);
    } else {
      changes.reset.push_back(config);
    }
  }
  for (const DeviceConfig& config : running) {
    if (kept.count(config.id) == 0) changes.removed.push_back(config.id);
  }
  return changes;
}

std::string ChangesSummary(const ConfigChanges& changes) {
  return std::to_string(changes.added.size()) + " added, " + std::to_string(changes.removed.size()) + " removed, " +
         std::to_string(changes.reset.size()) + " given new settings, " + std::to_string(changes.renewed.size()) +
         " made anew, " + std::to_string(changes.unchanged) + " unchanged";
}

}  // namespace qiraoid
