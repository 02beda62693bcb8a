/*
 * Checks a configuration against what the device reads and describes each mismatch in a line of
 * text, changing neither. AppSettings() is the table that key lookups and both reports share.
 * DeviceSettingProblems applies each row's rule and then reads the access keys together, while
 * UnreadableSettings looks only for objects and arrays where text is read. Both turn to
 * thresholdSetting only when SelectsThresholdMode says so, and an empty result means nothing was
 * found.
 */
#include "device/settings_check.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <iterator>
#include <variant>

#include <json/writer.h>

#include "device/snmp_qiraoid_data.h"
#include "snmp/settings/access_settings.h"
#include "spelling/nearest_key.h"
#include "uni_data_device.h"
#include "zrm_socket_device.h"

namespace qiraoid {

namespace {

// The host's template the cabinet device derives from, which reads b_mode and thresholdSetting.
using HostDevice = UniDataDevice<SNMP_QIRAOID_Data_t, ZRMSocketDevice, 0>;

// The host reads b_mode with atoi; usable is a whole number in text or as a JSON number.
bool ModeUsable(const Json::Value& value) {
  // JsonCpp's isInt also accepts a real with a whole value, such as 2.0, but no number outside
  // int's range.
  if (value.isInt()) return true;
  if (!value.isString()) return false;
  std::string text = value.asString();
  // Drops one sign at most: "-12" leaves "12", while "+-1" leaves "-1" and fails the digit test,
  // and "+" leaves nothing and fails as empty.
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) text.erase(0, 1);
  // The lambda takes unsigned char because isdigit is undefined for negative values, which the
  // bytes of non-ASCII text can have.
  return !text.empty() && text.size() <= kMostSettingDigits &&
         std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}

// The closing false marks b_mode as no access key, so refusing it does not hold back the joint
// check of the access keys in CheckAppSetting.
KnownSetting ModeSetting() {
  return {"b_mode",
          "a whole number: " + std::to_string(kAlarmMode) + " reports the alarm signals, " +
              std::to_string(HostDevice::kThresholdSettingMode) + " reads thresholdSetting",
          ModeUsable, false};
}

// Whether appSetting selects the threshold mode, read as the host reads b_mode.
bool SelectsThresholdMode(const Json::Value& app) {
  // Callers pass appSetting as they found it, and JsonCpp does not allow looking up a name in an
  // array, text or a number.
  if (!app.isObject()) return false;
  const Json::Value& mode = app["b_mode"];
  // asString throws on objects and arrays, so they are ruled out first. atoi stops at the first
  // non-digit, so the mode's number followed by a letter still selects it, though ModeUsable
  // refuses that text.
  return !mode.isNull() && !mode.isObject() && !mode.isArray() &&
         std::atoi(mode.asString().c_str()) == HostDevice::kThresholdSettingMode;
}

// The fields of a thresholdSetting entry, each read as text.
const std::vector<std::string>& ThresholdEntryKeys() {
  static const std::vector<std::string> keys = [] {
    std::vector<std::string> all = {HostDevice::kSignalNameField};
    all.insert(all.end(), std::begin(HostDevice::kAlarmIdFields), std::end(HostDevice::kAlarmIdFields));
    return all;
  }();
  return keys;
}

// Writes the text as a JSON string, so a quote or line break in a key comes out escaped and the
// message stays on one line.
std::string Quoted(const std::string& text) {
  Json::StreamWriterBuilder builder;
  builder["emitUTF8"] = true;
  return Json::writeString(builder, Json::Value(text));
}

// Null passes too, so a missing field, which const indexing returns as null, is not reported.
bool ReadableAsText(const Json::Value& value) { return !value.isObject() && !value.isArray(); }

std::string Refused(const std::string& key, const std::string& needs) {
  return "appSetting." + key + " refused: needs " + needs;
}

// Needs an object. Lines come in a fixed order: unknown keys, then refused values in table order,
// then at most one refusal from reading the access keys together.
void CheckAppSetting(const Json::Value& app, std::vector<std::string>& problems) {
  for (const UnknownKey& unknown : UnknownAppSettingKeys(app)) {
    problems.push_back("appSetting key " + UnknownKeyText(unknown));
  }
  bool access_refused = false;
  for (const KnownSetting& setting : AppSettings()) {
    // find returns nullptr for an absent key, which is skipped, whereas a key present with null
    // goes to its rule: "b_mode": null is refused.
    const Json::Value* value = app.find(setting.key, setting.key + std::char_traits<char>::length(setting.key));
    if (value == nullptr || setting.usable(*value)) continue;
    problems.push_back(Refused(setting.key, setting.needs));
    access_refused = access_refused || setting.is_access;
  }
  // What the keys need of each other (a user for SNMPv3, protocols for the level), once each key
  // is usable on its own.
  if (access_refused || !HasAccessKeys(app)) return;
  // ReadAccess uses this same reader, so the check and the device refuse the same combinations.
  // The settings it returns are dropped here.
  const auto read = ReadAccessSettings(app);
  if (const auto* refusal = std::get_if<AccessRefusal>(&read)) {
    problems.push_back(Refused(refusal->key, refusal->reason));
  }
}

std::string EntryPath(const std::string& name) { return "thresholdSetting[" + Quoted(name) + "]"; }

void CheckThresholds(const Json::Value& thresholds, std::vector<std::string>& problems) {
  // A missing thresholdSetting arrives as null as well, and neither counts as a problem, even in
  // threshold mode.
  if (thresholds.isNull()) return;
  if (!thresholds.isObject()) {
    problems.push_back("thresholdSetting is not an object of named entries");
    return;
  }
  for (const std::string& name : thresholds.getMemberNames()) {
    const Json::Value& entry = thresholds[name];
    const std::string path = EntryPath(name);
    if (!entry.isObject()) {
      problems.push_back(path + " is not an object, so the device skips it");
      // The fields must not be looked up in a non-object entry, hence the skip to the next one.
      continue;
    }
    for (const std::string& key : ThresholdEntryKeys()) {
      if (!ReadableAsText(entry[key])) problems.push_back(path + "." + key + " is not text or a number");
    }
  }
}

// Two answers are enough because the caller asks only after ReadableAsText has said no.
std::string TypeName(const Json::Value& value) { return value.isObject() ? "an object" : "an array"; }

void FindUnreadable(const Json::Value& parent, const std::string& key, const std::string& path,
                    std::vector<std::string>& found) {
  const Json::Value* value = parent.find(key.data(), key.data() + key.size());
  if (value != nullptr && !ReadableAsText(*value)) {
    found.push_back(path + "." + key + " holds " + TypeName(*value));
  }
}

void FindUnreadableThresholds(const Json::Value& thresholds, std::vector<std::string>& found) {
  // An empty array gives no line here, though CheckThresholds reports it as not being an object.
  if (thresholds.isArray() && !thresholds.empty()) {
    found.push_back("thresholdSetting is an array, not an object of named entries");
    return;
  }
  if (!thresholds.isObject()) return;
  for (const std::string& name : thresholds.getMemberNames()) {
    const Json::Value& entry = thresholds[name];
    if (!entry.isObject()) continue;  // the device skips such entries
    for (const std::string& key : ThresholdEntryKeys()) FindUnreadable(entry, key, EntryPath(name), found);
  }
}

}  // namespace

const std::vector<KnownSetting>& AppSettings() {
  static const std::vector<KnownSetting> settings = [] {
    std::vector<KnownSetting> all = {ModeSetting()};
    all.insert(all.end(), CoreSettings().begin(), CoreSettings().end());
    return all;
  }();
  return settings;
}

// Matches the exact spelling, case included. The pointer stays valid because the table is built
// once and never changed.
const KnownSetting* FindAppSetting(std::string_view key) {
  for (const KnownSetting& setting : AppSettings()) {
    if (key == setting.key) return &setting;
  }
  return nullptr;
}

std::vector<std::string> AppSettingKeys() {
  std::vector<std::string> keys;
  for (const KnownSetting& setting : AppSettings()) keys.push_back(setting.key);
  return keys;
}

std::vector<UnknownKey> UnknownAppSettingKeys(const Json::Value& app) {
  std::vector<UnknownKey> unknown;
  if (!app.isObject()) return unknown;
  for (const std::string& key : app.getMemberNames()) {
    if (FindAppSetting(key) == nullptr) unknown.push_back({key, NearestKey(key, AppSettingKeys())});
  }
  return unknown;
}

std::string UnknownKeyText(const UnknownKey& unknown) {
  return Quoted(unknown.key) + " is not one the device reads" +
         (unknown.nearest ? "; did you mean " + *unknown.nearest + "?" : "");
}

std::vector<std::string> DeviceSettingProblems(const Json::Value& device) {
  std::vector<std::string> problems;
  if (!device.isObject()) return problems;
  const Json::Value& app = device["appSetting"];
  if (!app.isNull() && !app.isObject()) problems.push_back("appSetting is not an object, so the device keeps mode 1");
  if (app.isObject()) CheckAppSetting(app, problems);
  if (SelectsThresholdMode(app)) CheckThresholds(device["thresholdSetting"], problems);
  return problems;
}

std::vector<std::string> UnreadableSettings(const Json::Value& device) {
  std::vector<std::string> found;
  if (!device.isObject()) return found;
  const Json::Value& app = device["appSetting"];
  // Unknown keys and values of a readable type that break their rule are left to
  // DeviceSettingProblems.
  if (app.isObject()) {
    for (const std::string& key : AppSettingKeys()) FindUnreadable(app, key, "appSetting", found);
  }
  if (SelectsThresholdMode(app)) FindUnreadableThresholds(device["thresholdSetting"], found);
  return found;
}

}  // namespace qiraoid
