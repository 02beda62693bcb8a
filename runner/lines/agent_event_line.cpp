/*
 * Builds the JSON for an agent's change of state and the figure objects that round events embed.
 * The figure objects are assembled by AppendMember from the project's macro lists of figures, so
 * their keys and order follow those lists.
 */
#include "runner/lines/agent_event_line.h"

#include <cstdio>

#include "runner/base/json_text.h"
#include "runner/base/rfc3339_time.h"

namespace qiraoid {

namespace {

// Three decimals and no exponent, so 0.1 is written as 0.100.
std::string Seconds(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", seconds);
  return text;
}

// The overload is picked by the field's own type. A field of type int would convert equally well
// to either, and the call would not compile.
std::string FigureText(uint64_t count) { return std::to_string(count); }
std::string FigureText(double amount) { return Seconds(amount); }

// The first member opens the object, and the caller adds the closing brace. The key goes in as it
// stands, so it must need no escaping.
void AppendMember(std::string& object, const char* key, const std::string& value) {
  object += object.empty() ? "{\"" : ",\"";
  object += key;
  object += "\":";
  object += value;
}

}  // namespace

std::string AgentEventLine(const AgentChange& change, std::chrono::system_clock::time_point when) {
  std::string line =
      "{\"event\":\"agent\",\"device\":" + std::to_string(change.device) + ",\"agent\":" + JsonQuoted(change.agent);
  // Only kFailing is written with a cause; every other state takes the answering form.
  if (change.state == AgentState::kFailing) {
    line += ",\"state\":\"failing\",\"cause\":" + JsonQuoted(change.cause);
  } else {
    line += ",\"state\":\"answering\",\"failed_seconds\":" + Seconds(change.failed_seconds);
  }
  return line + ",\"time\":" + JsonQuoted(Rfc3339(when)) + "}";
}

std::string PassFiguresJson(const PassFigures& pass) {
  std::string json;
// Expands to one AppendMember call per entry in the list, so a figure added there appears here
// without further work.
#define QIRAOID_PASS_FIGURE_MEMBER(field, type, json_key, metric, metric_type, help) \
  AppendMember(json, json_key, FigureText(pass.field));
  QIRAOID_PASS_FIGURES(QIRAOID_PASS_FIGURE_MEMBER)
#undef QIRAOID_PASS_FIGURE_MEMBER
  return json + "}";
}

std::string NotificationFiguresJson(const NotificationFigures& notifications) {
  // Each count is found by using its NotificationDrop value as the index. This object is left open
  // by AppendMember, which is why the returned text ends in two braces: one for it and one for the
  // whole.
  std::string dropped;
#define QIRAOID_NOTIFICATION_DROP_MEMBER(name, key, words) \
  AppendMember(dropped, key, FigureText(notifications.dropped[static_cast<int>(NotificationDrop::name)]));
  QIRAOID_NOTIFICATION_DROPS(QIRAOID_NOTIFICATION_DROP_MEMBER)
#undef QIRAOID_NOTIFICATION_DROP_MEMBER
  return "{\"passes\":" + FigureText(notifications.passes) + ",\"dropped\":" + dropped + "}}";
}

}  // namespace qiraoid
