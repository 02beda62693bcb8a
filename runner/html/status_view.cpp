/*
 * Turns the decoded pairs of a query into a StatusView, writes a view back as a query or as a
 * phrase, and tells whether a device belongs in it. Pairs go one by one through Take, which fills
 * the view in place and answers with a sentence when it cannot accept one; the first such sentence
 * ends the reading and the half-filled view is dropped. Reading and writing share one table of
 * state words, so a link made by ViewQuery can be read by StatusViewOf. No state is kept between
 * calls.
 */
#include "runner/html/status_view.h"

#include <algorithm>
#include <cstdio>

#include "spelling/nearest_key.h"

namespace qiraoid {

namespace {

// Take strips this prefix and ViewQuery puts it back, so both must use the same text for a link to
// survive the round trip.
constexpr char kLabelPrefix[] = "label.";

struct StateWord {
  DeviceState state;
  const char* name;
};
// BadState's closing sentence and the switch in IsIn list the states by hand, so a new state has
// to be added there as well as here.
constexpr StateWord kStates[] = {{DeviceState::kAlarm, "alarm"},
                                 {DeviceState::kFailing, "failing"},
                                 {DeviceState::kWaiting, "waiting"},
                                 {DeviceState::kAnswering, "answering"}};

std::string DidYouMean(const std::string& given, const std::vector<std::string>& known) {
  const std::optional<std::string> nearest = NearestKey(given, known);
  return nearest ? " (did you mean " + *nearest + "?)" : "";
}

std::optional<DeviceState> StateOf(const std::string& word) {
  for (const StateWord& known : kStates) {
    if (word == known.name) return known.state;
  }
  return std::nullopt;
}

std::string BadState(const std::string& word) {
  std::vector<std::string> known;
  for (const StateWord& state : kStates) known.emplace_back(state.name);
  return "state=" + word + " is no state the page knows" + DidYouMean(word, known) +
         ": state is alarm, failing, waiting or answering.";
}

void AddLabel(StatusView& view, const std::string& name, const std::string& value) {
  // Values for one name gather in one filter, because Shows asks every filter to match: with
  // separate filters, label.site=north and label.site=south would ask one label to hold both
  // values.
  for (LabelFilter& filter : view.labels) {
    if (filter.name == name) {
      filter.values.push_back(value);
      return;
    }
  }
  view.labels.push_back({name, {value}});
}

// One pair into the view; the problem it makes, or "".
std::string Take(StatusView& view, bool& grouped, const std::string& name, const std::string& value) {
  // compare stops at the end of a shorter name, so a name such as "state" simply differs from the
  // prefix.
  const std::string_view prefix(kLabelPrefix);
  if (name.compare(0, prefix.size(), prefix) == 0) {
    if (name.size() == prefix.size()) return "label. names no label: filter by one as label.site=north.";
    AddLabel(view, name.substr(prefix.size()), value);
    return "";
  }
  if (name == "state") {
    const std::optional<DeviceState> state = StateOf(value);
    if (!state) return BadState(value);
    // A state given twice is kept once, so that ViewQuery and ViewText do not repeat it.
    if (std::find(view.states.begin(), view.states.end(), *state) == view.states.end()) view.states.push_back(*state);
    return "";
  }
  if (name == "group") {
    // The flag is needed beside view.group: an empty group= leaves that string empty, and a second
    // group would otherwise go unnoticed.
    if (grouped) return "group is given twice: the rows are grouped by one label.";
    grouped = true;
    view.group = value;
    return "";
  }
  return name + " is no parameter the page knows" + DidYouMean(name, {"state", "group", "label"}) +
         ": it takes state, label.NAME and group.";
}

bool Unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

std::string Encoded(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (Unreserved(static_cast<unsigned char>(c))) {
      out += c;
    } else {
      // Room for the percent sign, two hex digits and the closing null. The cast to unsigned char
      // keeps a high byte from being sign-extended: 0xC3 gives %C3, not %FFFFFFC3.
      char escape[4];
      std::snprintf(escape, sizeof escape, "%%%02X", static_cast<unsigned char>(c));
      out += escape;
    }
  }
  return out;
}

void AddPair(std::string& query, const std::string& name, const std::string& value) {
  query += (query.empty() ? "" : "&") + Encoded(name) + "=" + Encoded(value);
}

bool LabelMatches(const DeviceLabels& labels, const LabelFilter& filter) {
  const std::string* value = LabelOf(labels, filter.name);
  // A missing label compares as an empty value. One arm is a temporary, so the expression yields a
  // new string, which the reference keeps alive until the function returns.
  const std::string& have = value != nullptr ? *value : std::string();
  return std::find(filter.values.begin(), filter.values.end(), have) != filter.values.end();
}

}  // namespace

ViewOrProblem StatusViewOf(const DecodedPairs& pairs) {
  StatusView view;
  bool grouped = false;
  for (const auto& [name, value] : pairs) {
    std::string problem = Take(view, grouped, name, value);
    if (!problem.empty()) return {std::nullopt, std::move(problem)};
  }
  return {std::move(view), ""};
}

std::string ViewQuery(const StatusView& view) {
  std::string query;
  // The order is fixed as states, labels, group, whatever order the query had. Each value gets its
  // own pair: site with north and south becomes label.site=north&label.site=south.
  for (const DeviceState state : view.states) AddPair(query, "state", StateName(state));
  for (const LabelFilter& filter : view.labels) {
    for (const std::string& value : filter.values) AddPair(query, kLabelPrefix + filter.name, value);
  }
  if (!view.group.empty()) AddPair(query, "group", view.group);
  return query;
}

// The group is left out, since it arranges the rows without choosing devices. Two states and two
// values read "alarm or failing, site=north or south".
std::string ViewText(const StatusView& view) {
  std::string text;
  auto add = [&text](const std::string& part) { text += (text.empty() ? "" : ", ") + part; };
  std::string states;
  for (const DeviceState state : view.states) states += (states.empty() ? "" : " or ") + std::string(StateName(state));
  if (!states.empty()) add(states);
  for (const LabelFilter& filter : view.labels) {
    std::string values;
    for (const std::string& value : filter.values) values += (values.empty() ? "" : " or ") + value;
    add(filter.name + "=" + values);
  }
  return text;
}

const char* StateName(DeviceState state) {
  for (const StateWord& known : kStates) {
    if (known.state == state) return known.name;
  }
  return "";
}

bool IsIn(const DeviceMetrics& device, std::size_t active_alarms, DeviceState state) {
  // Without figures the agent counts as unknown, so the device is neither failing nor answering,
  // yet it can still be in alarm or waiting.
  const AgentState agent = device.figures ? device.figures->agent : AgentState::kUnknown;
  switch (state) {
    case DeviceState::kAlarm: return active_alarms > 0;
    case DeviceState::kFailing: return agent == AgentState::kFailing;
    case DeviceState::kWaiting: return device.rounds == 0;
    case DeviceState::kAnswering: return agent == AgentState::kAnswering;
  }
  return false;
}

bool Shows(const StatusView& view, const DeviceMetrics& device, std::size_t active_alarms) {
  // any_of over an empty list is false, so a view without states needs its own test; all_of over
  // no label filters is already true.
  const bool in_state = view.states.empty() || std::any_of(view.states.begin(), view.states.end(), [&](DeviceState s) {
                          return IsIn(device, active_alarms, s);
                        });
  return in_state && std::all_of(view.labels.begin(), view.labels.end(),
                                 [&](const LabelFilter& filter) { return LabelMatches(device.labels, filter); });
}

const std::string* LabelOf(const DeviceLabels& labels, const std::string& name) {
  // The result points into labels and is valid only as long as they are. If a name occurs twice,
  // the first one counts.
  for (const auto& [label, value] : labels) {
    if (label == name) return &value;
  }
  return nullptr;
}

}  // namespace qiraoid
