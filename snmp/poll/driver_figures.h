// What a device's driver counts of its own work: totals since the device was made, the last
// pass's share, and its agent's state; and the watcher told of each change of that state that the
// device logs. The plug-in hands them to tools that run it outside the closed host
// (driver_entry_points.h).
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

namespace qiraoid {

// How a figure is shown as a metric: a counter shows the device's total since it was made, a
// gauge the last ended pass's (and nothing before the first pass ends).
enum class MetricType { kCounter, kGauge };

// Every figure a pass counts, once: FIGURE(field, C++ type, key in the "pass" object of a --json
// round event, metric name, MetricType, the metric's help text), in the order of the struct, of
// that object and of the metrics page. README.md's table of metrics is held to it by a test.
// A whole-number figure is written as one in JSON, a fractional one with three decimals.
#define QIRAOID_PASS_FIGURES(FIGURE)                                                              \
  FIGURE(requests, uint64_t, "requests", "qiraoid_requests_total", kCounter,                      \
         "GETBULK requests the driver sent, not counting retransmissions.")                       \
  FIGURE(retransmissions, uint64_t, "retransmissions", "qiraoid_retransmissions_total", kCounter, \
         "Requests sent again after their time-out.")                                             \
  FIGURE(silences, uint64_t, "silences", "qiraoid_silences_total", kCounter,                      \
         "Requests left unanswered through the time-out and every retry.")                        \
  FIGURE(bulk_give_ups, uint64_t, "bulk_give_ups", "qiraoid_bulk_give_ups_total", kCounter,       \
         "Times the driver gave up the bulk shape for one binding per request.")                  \
  FIGURE(bulk_repetitions, uint64_t, "bulk_repetitions", "qiraoid_bulk_repetitions", kGauge,      \
         "Bindings a bulk request asks for after the last pass, 0 for one binding per request.")  \
  FIGURE(seconds, double, "seconds", "qiraoid_last_pass_duration_seconds", kGauge, "How long the last walk pass took.")

struct PassFigures {
#define QIRAOID_PASS_FIGURE_FIELD(field, type, json_key, metric, metric_type, help) type field = 0;
  QIRAOID_PASS_FIGURES(QIRAOID_PASS_FIGURE_FIELD)
#undef QIRAOID_PASS_FIGURE_FIELD
};

// Why a notification at a device's listening address (appSetting notification_listen) started no
// pass: DROP(enumerator, key in --json and the metric's cause label, the words of its log line).
#define QIRAOID_NOTIFICATION_DROPS(DROP)                                                                               \
  DROP(kUnknownSender, "unknown_sender", "its sender is not the agent host of a device listening here")                \
  DROP(kWrongCredentials, "wrong_credentials", "it carries no community or credentials of a device of its agent host") \
  DROP(kGarbage, "garbage", "it is not an SNMP notification the listener can read")                                    \
  DROP(kStopping, "stopping", "its device is stopping")                                                                \
  DROP(kTooSoon, "too_soon", "its device started a pass on a notification less than a second before")

enum class NotificationDrop {
#define QIRAOID_NOTIFICATION_DROP_ENUM(name, key, words) name,
  QIRAOID_NOTIFICATION_DROPS(QIRAOID_NOTIFICATION_DROP_ENUM)
#undef QIRAOID_NOTIFICATION_DROP_ENUM
};
inline constexpr int kNotificationDrops = static_cast<int>(NotificationDrop::kTooSoon) + 1;

struct NotificationFigures {
  bool listening = false;  // the device has a listening address
  bool open = false;  // ...and its listener holds the address
  uint64_t passes = 0;  // notifications that started a pass, or one after the running pass
  uint64_t dropped[kNotificationDrops] = {};  // by NotificationDrop
};

enum class AgentState { kUnknown, kAnswering, kFailing };  // kUnknown: no pass has told yet

struct DriverFigures {
  uint64_t passes = 0;  // passes that opened a session and walked (complete or not)
  // Passes begun: one more than `passes` while one runs. A silent agent's pass asks the same
  // position again until it answers, so it shows here long before it ends.
  uint64_t passes_started = 0;
  PassFigures totals;
  PassFigures last_pass;  // the last ended pass; a round's figures when read from inside it
  AgentState agent = AgentState::kUnknown;
  std::string cause;  // kFailing: why, in the words of the device's log line
  std::time_t agent_since = 0;  // when the agent last went from answering to failing or back (or was first told)
  long max_repetitions = 0;  // bindings per request the bulk shape asks; 0: one binding per request
  std::time_t bulk_rest_until = 0;  // after the bulk shape was given up: when it is tried again; 0 before
  NotificationFigures notifications;
};

// A change of the agent's state as the device logs it: failing (or failing for another cause),
// or answering again after `failed_seconds` of failing.
struct AgentChange {
  uint32_t device = 0;
  AgentState state = AgentState::kUnknown;
  std::string agent;  // the agent's address
  std::string cause;
  double failed_seconds = 0;
};

// Called on the device's sampling thread; must not call back into the device.
class DriverWatcher {
 public:
  virtual ~DriverWatcher() = default;
  virtual void OnAgentChange(const AgentChange& change) = 0;
};

}  // namespace qiraoid
