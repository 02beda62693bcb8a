#include "runner/html/status_page.h"

#include <algorithm>
#include <cstdio>

#include "runner/html/html_text.h"
#include "runner/html/page_parts.h"

namespace qiraoid {

namespace {

// The tables' columns, for their heads and for the labels a narrow screen shows in each cell.
constexpr const char* kDeviceColumns[] = {
    "Device", "Name",          "Agent",    "State",           "Since",         "Last round",   "Age",
    "Rounds", "Last pass (s)", "Requests", "Retransmissions", "Request shape", "Notifications"};
constexpr const char* kAlarmColumns[] = {"Device", "Signal", "Number", "ID", "Raised"};

constexpr char kOwnStyle[] =
    ".mark{margin-left:.4em;padding:0 .3em;color:#fff;background:#b00020;white-space:nowrap}\n";

void Style(std::string& out) {
  out += kOwnStyle;
  out += "@media (max-width:48em){\n";
  AppendCellLabels(out, "devices", kDeviceColumns);
  AppendCellLabels(out, "alarms", kAlarmColumns);
  out += "}\n";
}

bool IsFailing(const DeviceMetrics& device) { return device.figures && device.figures->agent == AgentState::kFailing; }

bool IsAnswering(const DeviceMetrics& device) {
  return device.figures && device.figures->agent == AgentState::kAnswering;
}

std::string Number(uint64_t value) { return std::to_string(value); }

std::string Seconds(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", value);
  return text;
}

// Nothing for a plug-in without figures, which does not tell its agent's state.
std::string State(const DeviceMetrics& device) {
  if (!device.figures) return "";
  if (IsFailing(device)) return "failing: " + device.figures->cause;
  if (IsAnswering(device)) return "answering";
  return "no pass ended yet";
}

std::string Since(const DeviceMetrics& device, double now) {
  if (!device.figures || device.figures->agent == AgentState::kUnknown) return "";
  const double since = static_cast<double>(device.figures->agent_since);
  return PageTime(since) + " (" + PageAge(since, now) + ")";
}

// The shape the device asks and its size; during a bulk rest, the one it falls back to and until when.
std::string Shape(const DeviceMetrics& device, double now) {
  if (!device.figures) return "";
  const DriverFigures& figures = *device.figures;
  if (figures.max_repetitions == 0) return "one binding per request";
  // The size the path answers, once a pass told it, below the configured one when the path shrank it.
  const uint64_t configured = static_cast<uint64_t>(figures.max_repetitions);
  const uint64_t size = figures.passes > 0 && figures.last_pass.bulk_repetitions > 0
                            ? std::min(figures.last_pass.bulk_repetitions, configured)
                            : configured;
  std::string bulk = "bulk, " + Number(size) + " per request";
  if (size < configured) bulk += " (" + Number(configured) + " configured)";
  const double rest_until = static_cast<double>(figures.bulk_rest_until);
  if (rest_until <= now) return bulk;
  return bulk + "; resting: one binding per request until " + PageTime(rest_until);
}

// Whether the device listens for its agent's notifications; the device's log line tells why an
// address could not be opened.
std::string Notifications(const DeviceMetrics& device) {
  if (!device.figures) return "";
  const NotificationFigures& notifications = device.figures->notifications;
  if (!notifications.listening) return "—";
  return notifications.open ? "listening" : "not listening (its address could not be opened)";
}

// The id linked to the device's page, marked while alarms are active.
void DeviceCell(std::string& out, const DeviceMetrics& device, std::size_t alarms) {
  const std::string id = Number(device.id);
  out += "<td class=\"n\"><a href=\"status/device/" + id + "\">" + id + "</a>";
  if (alarms > 0) out += "<span class=\"mark\">" + Number(alarms) + (alarms == 1 ? " alarm" : " alarms") + "</span>";
  out += "</td>";
}

void DeviceRow(std::string& out, const DeviceMetrics& device, std::size_t alarms, double now) {
  out += IsFailing(device) ? "<tr class=\"failing\">" : "<tr>";
  DeviceCell(out, device, alarms);
  const std::string* name = NameLabel(device.labels);
  AppendCell(out, name != nullptr ? *name : "—");
  AppendCell(out, device.agent);
  AppendCell(out, State(device));
  AppendCell(out, Since(device, now));
  const bool walked = device.rounds > 0;
  AppendCell(out, walked ? PageTime(device.last_round_seconds) : "none yet");
  AppendCell(out, walked ? PageAge(device.last_round_seconds, now) : "");
  AppendCell(out, Number(device.rounds), "n");
  const bool passed = device.figures && device.figures->passes > 0;
  AppendCell(out, passed ? Seconds(device.figures->last_pass.seconds) : "", "n");
  AppendCell(out, passed ? Number(device.figures->last_pass.requests) : "", "n");
  AppendCell(out, passed ? Number(device.figures->last_pass.retransmissions) : "", "n");
  AppendCell(out, Shape(device, now));
  const bool deaf = device.figures && device.figures->notifications.listening && !device.figures->notifications.open;
  AppendCell(out, Notifications(device), deaf ? "bad" : nullptr);
  out += "</tr>\n";
}

void AlarmRow(std::string& out, const DeviceMetrics& device, const SignalState& signal, double now) {
  out += "<tr>";
  AppendCell(out, Number(device.id), "n");
  AppendCell(out, signal.name);
  AppendCell(out, Number(signal.number), "n");
  AppendCell(out, signal.id);
  AppendCell(out, PageTime(signal.raised_seconds) + " (" + PageAge(signal.raised_seconds, now) + ")");
  out += "</tr>\n";
}

// What the summary counts, and the active alarms found on the way: a thousand devices' 312
// signals each are looked through once.
struct Counts {
  std::size_t answering = 0, failing = 0, roundless = 0;
  std::vector<std::size_t> alarms_of;  // by the device's place in the list
  std::vector<std::pair<const DeviceMetrics*, const SignalState*>> active;
};

Counts Count(const std::vector<DeviceMetrics>& devices) {
  Counts counts;
  counts.alarms_of.assign(devices.size(), 0);
  for (std::size_t index = 0; index < devices.size(); ++index) {
    const DeviceMetrics& device = devices[index];
    counts.answering += IsAnswering(device) ? 1 : 0;
    counts.failing += IsFailing(device) ? 1 : 0;
    counts.roundless += device.rounds == 0 ? 1 : 0;
    for (const SignalState& signal : device.signals) {
      if (!signal.active) continue;
      ++counts.alarms_of[index];
      counts.active.emplace_back(&device, &signal);
    }
  }
  return counts;
}

void SummaryItem(std::string& out, std::size_t count, const char* what, bool bad) {
  out += bad && count > 0 ? "<span class=\"bad\">" : "<span>";
  out += Number(count) + " " + what + "</span>";
}

void Summary(std::string& out, std::size_t devices, const Counts& counts) {
  out += "<p class=\"summary\">";
  SummaryItem(out, devices, devices == 1 ? "device" : "devices", false);
  SummaryItem(out, counts.answering, "answering", false);
  SummaryItem(out, counts.failing, "failing", true);
  SummaryItem(out, counts.roundless, "without a round yet", true);
  const std::size_t alarms = counts.active.size();
  SummaryItem(out, alarms, alarms == 1 ? "active alarm" : "active alarms", true);
  out += "</p>\n";
}

// Failing devices first, each group in the configuration's order.
std::vector<const DeviceMetrics*> FailingFirst(const std::vector<DeviceMetrics>& devices) {
  std::vector<const DeviceMetrics*> order;
  order.reserve(devices.size());
  for (const DeviceMetrics& device : devices) order.push_back(&device);
  std::stable_partition(order.begin(), order.end(), [](const DeviceMetrics* device) { return IsFailing(*device); });
  return order;
}

void Devices(std::string& out, const std::vector<DeviceMetrics>& devices, const Counts& counts, double now) {
  out += "<h2>Devices</h2>\n<table id=\"devices\">\n";
  AppendHeadRow(out, kDeviceColumns);
  for (const DeviceMetrics* device : FailingFirst(devices)) {
    DeviceRow(out, *device, counts.alarms_of[static_cast<std::size_t>(device - devices.data())], now);
  }
  out += "</tbody></table>\n";
}

void Alarms(std::string& out, const Counts& counts, double now) {
  out += "<h2>Active alarms</h2>\n";
  if (counts.active.empty()) {
    out += "<p>None.</p>\n";
    return;
  }
  out += "<table id=\"alarms\">\n";
  AppendHeadRow(out, kAlarmColumns);
  for (const auto& [device, signal] : counts.active) AlarmRow(out, *device, *signal, now);
  out += "</tbody></table>\n";
}

}  // namespace

std::string StatusPage(const std::vector<DeviceMetrics>& devices, const std::string& version, double now) {
  std::string out;
  out.reserve(4096 + 400 * devices.size());
  std::string style;
  Style(style);
  AppendPageHead(out, "zrmhost status", style);
  out += "<h1>zrmhost ";
  AppendHtmlText(out, version);
  out += " status</h1>\n";
  AppendPageTime(out, now);
  const Counts counts = Count(devices);
  Summary(out, devices.size(), counts);
  Devices(out, devices, counts, now);
  Alarms(out, counts, now);
  out += "</body>\n</html>\n";
  return out;
}

}  // namespace qiraoid
