/*
 * Turns the JSON text of a run configuration into device entries. Faults of the document as a
 * whole (bad JSON, no device list or an empty one, too many devices) throw at once, while faults
 * within an entry are collected as messages, one list per device, so that they can be shown
 * together. CheckRunConfig does this with a DeviceChecker for each entry, the ids seen so far
 * being shared between them. ParseRunConfig builds on it for callers that need a good
 * configuration, and throws the first message collected.
 */
#include "runner/config/run_config.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <memory>
#include <optional>
#include <set>

#include <json/reader.h>

#include "device/settings_check.h"
#include "runner/base/json_text.h"
#include "runner/base/runner_error.h"
#include "runner/base/utf8_text.h"
#include "runner/config/agent_address.h"
#include "spelling/nearest_key.h"

namespace qiraoid {

namespace {

// jsoncpp reports "* Line 3, Column 5\n  Missing ',' ...\n"; this keeps the first error as
// "line 3, column 5: Missing ',' ...".
std::string FirstSyntaxError(const std::string& report) {
  int line = 0;
  int column = 0;
  if (std::sscanf(report.c_str(), "* Line %d, Column %d", &line, &column) != 2) return report;
  std::size_t start = report.find('\n');
  // Skips the line break and the indent before the message; when nothing but white space follows,
  // start becomes npos and only the position is told.
  start = start == std::string::npos ? report.size() : report.find_first_not_of(" \t\n", start);
  std::size_t end = start == std::string::npos ? std::string::npos : report.find('\n', start);
  std::string message = start == std::string::npos ? "" : report.substr(start, end - start);
  return "line " + std::to_string(line) + ", column " + std::to_string(column) +
         (message.empty() ? "" : ": " + message);
}

// jsoncpp takes a NUL byte for the end of the text, so it would accept a document followed by a
// NUL and anything at all.
void RefuseNul(const std::string& name, std::string_view text) {
  const std::size_t nul = text.find('\0');
  if (nul == std::string_view::npos) return;
  throw RunnerError("configuration " + name + " is not valid JSON: it holds a NUL byte at offset " +
                    std::to_string(nul));
}

// Strict: one document and nothing after it but white space, no comments, no repeated keys, at
// most 1000 levels of nesting.
Json::Value ParseJson(const std::string& name, std::string_view text) {
  RefuseNul(name, text);
  Json::CharReaderBuilder builder;
  Json::CharReaderBuilder::strictMode(&builder.settings_);
  const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value root;
  std::string errors;
  const std::string invalid = "configuration " + name + " is not valid JSON: ";
  try {
    if (!reader->parse(text.data(), text.data() + text.size(), &root, &errors)) {
      throw RunnerError(invalid + FirstSyntaxError(errors));
    }
  } catch (const Json::Exception& error) {
    // jsoncpp throws on nesting that is too deep instead of returning false; caught here, that
    // becomes a RunnerError as a syntax error does.
    throw RunnerError(invalid + error.what());  // "Exceeded stackLimit in readValue()."
  }
  return root;
}

bool IsLabelNameCharacter(char c, bool first) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || (!first && c >= '0' && c <= '9');
}

// Why a device may not carry a label of that name, or nothing.
std::string LabelNameProblem(const std::string& name) {
  if (name.empty()) return "that has no name";
  for (std::size_t index = 0; index < name.size(); ++index) {
    if (!IsLabelNameCharacter(name[index], index == 0)) {
      return "that is not a label name: letters, digits and _, not starting with a digit";
    }
  }
  if (name.rfind("__", 0) == 0) return "that is not a label name: names starting with __ are Prometheus' own";
  for (const char* reserved : {"device", "instance", "job"}) {
    if (name == reserved) return "that is the pages' or Prometheus' own: choose another name";
  }
  if (name.rfind("exported_", 0) == 0) {
    return "that is the pages' own: a series' label that a device label names is written so";
  }
  return "";
}

// Checks one device entry, collecting every problem as a whole message.
class DeviceChecker {
 public:
  // Keeps references to the name, the ids and the problems, all of which have to outlive the
  // checker.
  DeviceChecker(const std::string& name, AgentUse agent_use, std::set<uint32_t>& seen,
                std::vector<std::string>& problems)
      : name_(name), agent_use_(agent_use), seen_(seen), problems_(problems) {}

  // Goes on after most problems, so one pass tells what is wrong with the entry; the config
  // returned is fit for use only when no problem was added.
  DeviceConfig Check(const Json::Value& device, Json::ArrayIndex index) {
    where_ = "configuration " + name_ + ": devices[" + std::to_string(index) + "]";
    DeviceConfig config;
    if (!device.isObject()) {
      // The lookups by key below need an object: jsoncpp throws when a number or a text is asked
      // for a member.
      Problem("is not an object");
      return config;
    }
    if (const std::optional<uint32_t> id = Id(device["id"])) {
      config.id = *id;
      // From here on the messages carry the id too, as in "devices[2] (id 7) has no "address"".
      where_ += " (id " + std::to_string(config.id) + ")";
    }
    CheckAddress(device["address"]);
    config.labels = Labels(device["labels"]);
    // A copy, so the removals from it leave device whole for CheckKeys.
    config.json = device;
    config.json.removeMember("labels");  // the runner's own: the device has no use for them
    if (agent_use_ == AgentUse::kRequired) {
      config.agent = Agent(device["agent"]);
    } else {
      // When no agent is required the key is dropped without a check, whatever its value.
      config.json.removeMember("agent");
    }
    CheckKeys(device);
    return config;
  }

 private:
  void Problem(const std::string& what) const { problems_.push_back(where_ + " " + what); }

  std::optional<uint32_t> Id(const Json::Value& id) {
    // A key that is absent and one that is null look the same here, as jsoncpp gives the null
    // value for both.
    if (id.isNull()) return Problem("has no \"id\""), std::nullopt;
    // isUInt, not a range check after asLargestInt: that throws for integers above int64's range.
    if (!id.isUInt()) return Problem("has an \"id\" that is not a whole number in 0-4294967295"), std::nullopt;
    const auto value = static_cast<uint32_t>(id.asUInt());
    // The second part of insert's result is false for an id seen before. A repeated id is reported
    // but still returned, so the entry's later messages can name it.
    if (!seen_.insert(value).second) Problem("repeats id " + std::to_string(value));
    return value;
  }

  void CheckAddress(const Json::Value& address) const {
    if (address.isNull()) return Problem("has no \"address\"");
    // isUInt is asked first, since asUInt throws for a text or a negative number.
    if (!address.isUInt() || address.asUInt() > 255) {
      Problem("has an \"address\" that is not a whole number in 0-255");
    }
  }

  std::string Agent(const Json::Value& agent) const {
    if (agent.isNull()) return Problem("has no \"agent\""), "";
    if (!agent.isString() || agent.asString().empty()) {
      return Problem("has an \"agent\" that is not a Net-SNMP address such as \"udp:127.0.0.1:1161\""), "";
    }
    const std::string problem = AgentAddressProblem(agent.asString());
    if (!problem.empty()) {
      Problem("has an \"agent\" that is not a usable SNMP address ([udp:|tcp:|udp6:|tcp6:]host[:port]): " + problem);
    }
    return agent.asString();
  }

  DeviceLabels Labels(const Json::Value& labels) const {
    DeviceLabels checked;
    if (labels.isNull()) return checked;
    if (!labels.isObject()) return Problem("has \"labels\" that are not an object of label names and texts"), checked;
    // Too many labels make one problem, and none of them is looked at singly.
    if (labels.size() > kLabelLimit) {
      return Problem("has " + std::to_string(labels.size()) + " labels; a device takes at most " +
                     std::to_string(kLabelLimit)),
             checked;
    }
    // jsoncpp gives the names in sorted order, so the labels come out sorted and not as written.
    for (const std::string& name : labels.getMemberNames()) {
      const std::string problem = LabelNameProblem(name);
      const Json::Value& value = labels[name];
      if (!problem.empty()) {
        Problem("has a label " + JsonQuoted(name) + " " + problem);
      } else if (!value.isString() || !IsUtf8(value.asString())) {
        Problem("has a label " + JsonQuoted(name) + " whose value is not a text");
      } else {
        checked.emplace_back(name, value.asString());
      }
    }
    return checked;
  }

  // A mistyped key would be ignored in silence, leaving the device without what it meant.
  void CheckKeys(const Json::Value& device) const {
    for (const std::string& key : device.getMemberNames()) {
      if (std::find(KnownDeviceKeys().begin(), KnownDeviceKeys().end(), key) != KnownDeviceKeys().end()) continue;
      const std::optional<std::string> nearest = NearestKey(key, KnownDeviceKeys());
      Problem("has a key " + JsonQuoted(key) + " that neither the runner nor the device reads" +
              (nearest ? "; did you mean " + *nearest + "?" : ""));
    }
  }

  const std::string& name_;
  AgentUse agent_use_;
  std::set<uint32_t>& seen_;  // the ids of the entries before
  std::vector<std::string>& problems_;
  std::string where_;
};

}  // namespace

const std::vector<std::string>& KnownDeviceKeys() {
  // Built on the first call and kept, so the reference handed out stays good until the program
  // ends.
  static const std::vector<std::string> keys = [] {
    std::vector<std::string> all = {"id", "agent", "address", "labels"};
    all.insert(all.end(), kDeviceKeys.begin(), kDeviceKeys.end());
    return all;
  }();
  return keys;
}

CheckedRunConfig CheckRunConfig(std::string_view text, const std::string& name, AgentUse agent_use) {
  const Json::Value root = ParseJson(name, text);
  // A root that is no object is treated as having a null list, so [1, 2] ends in the error about
  // "devices" below and not in a jsoncpp exception.
  const Json::Value& devices = root.isObject() ? root["devices"] : Json::Value::nullSingleton();
  // isArray is asked as well because empty() is true for null too, and an absent list is to get
  // the other message.
  if (devices.isArray() && devices.empty()) {
    throw RunnerError("configuration " + name + " has an empty \"devices\" list: there is nothing to run");
  }
  if (!devices.isArray()) {
    throw RunnerError("configuration " + name + " has no \"devices\" list: expected {\"devices\": [{...}, ...]}");
  }
  if (devices.size() > kDeviceLimit) {
    throw RunnerError("configuration " + name + " lists " + std::to_string(devices.size()) +
                      " devices; the runner runs at most " + std::to_string(kDeviceLimit));
  }
  CheckedRunConfig checked;
  std::set<uint32_t> seen_ids;
  // Sized before the loop, as each checker refers to its own list; growing the vector during a
  // check would leave that reference dangling.
  checked.problems.resize(devices.size());
  for (Json::ArrayIndex index = 0; index < devices.size(); ++index) {
    DeviceChecker checker(name, agent_use, seen_ids, checked.problems[index]);
    // An entry with problems is added too, so devices[i] and problems[i] tell of the same entry.
    checked.devices.push_back(checker.Check(devices[index], index));
  }
  return checked;
}

std::vector<DeviceConfig> ParseRunConfig(std::string_view text, const std::string& name, AgentUse agent_use) {
  CheckedRunConfig checked = CheckRunConfig(text, name, agent_use);
  for (const auto& problems : checked.problems) {
    // The first in the order of the list: with faults in devices[1] and devices[3], the one from
    // devices[1] is thrown.
    if (!problems.empty()) throw RunnerError(problems.front());
  }
  return std::move(checked.devices);
}

// Keeps the order and any repeats of the configs, so ids[i] belongs to configs[i].
std::vector<uint32_t> DeviceIds(const std::vector<DeviceConfig>& configs) {
  std::vector<uint32_t> ids;
  for (const auto& config : configs) ids.push_back(config.id);
  return ids;
}

}  // namespace qiraoid
