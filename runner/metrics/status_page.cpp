/*
 * Writes the status page as one HTML string: a summary line, the table of devices and the table of
 * active alarms. StatusPage counts first, because the summary and the choice between an alarm
 * table and "None." both need the totals. The time is passed in once and handed down, so the ages
 * on a page are measured against the same moment. Text that comes from devices reaches the page
 * through Cell and AppendHtmlText; column names and classes are constants written as they are.
 */
#include "runner/metrics/status_page.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "runner/formats/rfc3339_time.h"
#include "runner/metrics/html_text.h"
#include "snmp/poll/agent_health.h"

namespace qiraoid {

namespace {

constexpr char kHead[] =
    "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
    "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";

// The tables' columns, for their heads and for the labels a narrow screen shows in each cell.
constexpr const char* kDeviceColumns[] = {"Device",   "Agent",           "State",        "Since",
                                          "Last round", "Age",           "Rounds",       "Last pass (s)",
                                          "Requests", "Retransmissions", "Request shape", "Notifications"};
// The order is that of the cells the row functions write, twelve in DeviceRow and five in
// AlarmRow. A column added in one place alone would shift the heads and the narrow screen's labels
// against the values.
constexpr const char* kAlarmColumns[] = {"Device", "Signal", "Number", "ID", "Raised"};

constexpr char kStyle[] =
    "body{font-family:sans-serif;margin:.8em;color:#222;background:#fff}\n"
    "h1{font-size:1.3em}h2{font-size:1.1em;margin-top:1.2em}\n"
    ".summary span{display:inline-block;margin:0 1em .3em 0}\n"
    "table{border-collapse:collapse;font-size:.9em}\n"
    "th,td{padding:.3em .5em;border-bottom:1px solid #ddd;text-align:left;vertical-align:top}\n"
    "td.n{text-align:right}\n"
    "tr.failing td{background:#fde8e8}\n"
    ".bad{color:#b00020;font-weight:bold}\n"
    // A phone shows each row as a card of labelled lines, and leaves out what is not known.
    "@media (max-width:48em){table,tbody,tr,td{display:block}thead{display:none}\n"
    "tr{border:1px solid #ccc;margin-bottom:.6em}td{border:none;padding:.15em .5em}td.n{text-align:left}\n"
    "td:empty{display:none}td::before{font-weight:bold}}\n";

// "#devices td:nth-child(2)::before{content:"Agent: "}", for each column: the labels once, in the
// style, rather than in every cell of a thousand rows.
template <std::size_t N>
void CellLabels(std::string& out, const char* table, const char* const (&columns)[N]) {
  // nth-child counts from 1, hence index + 1. The name goes unescaped into a quoted CSS string
  // here and into HTML in HeadRow, so it must hold no quote, backslash or markup character.
  for (std::size_t index = 0; index < N; ++index) {
    out += std::string("#") + table + " td:nth-child(" + std::to_string(index + 1) + ")::before{content:\"" +
           columns[index] + ": \"}";
  }
  out += "\n";
}

// The labels' block repeats the 48em limit of kStyle's card layout; the two must stay equal, or
// labels would appear in an ordinary table or cards go without them.
void Style(std::string& out) {
  out += "<style>\n";
  out += kStyle;
  out += "@media (max-width:48em){\n";
  CellLabels(out, "devices", kDeviceColumns);
  CellLabels(out, "alarms", kAlarmColumns);
  out += "}\n</style>\n";
}

// False without figures, as IsAnswering is too. A device whose agent state is still kUnknown is
// neither, so the two counts need not add up to the number of devices.
bool IsFailing(const DeviceMetrics& device) {
  return device.figures && device.figures->agent == AgentState::kFailing;
}

bool IsAnswering(const DeviceMetrics& device) {
  return device.figures && device.figures->agent == AgentState::kAnswering;
}

std::string Time(double seconds) {
  return Rfc3339(std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::duration<double>(seconds))));
}

// "3 min 20 s"; a time ahead of the page's (a clock set back) counts as none.
std::string Age(double seconds, double now) {
  // The cast drops the fraction: 200.9 seconds count as 200.
  return HowLong(std::chrono::seconds(static_cast<long>(std::max(0.0, now - seconds))));
}

std::string Number(uint64_t value) { return std::to_string(value); }

std::string Seconds(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", value);
  return text;
}

// Empty text leaves nothing between the tags, which the style's td:empty rule relies on to hide
// the cell, label included, on a narrow screen.
void Cell(std::string& out, std::string_view text, const char* cell_class = nullptr) {
  out += cell_class ? std::string("<td class=\"") + cell_class + "\">" : std::string("<td>");
  AppendHtmlText(out, text);
  out += "</td>";
}

// Leaves the tbody open for the rows; Devices and Alarms close it together with the table.
template <std::size_t N>
void HeadRow(std::string& out, const char* const (&columns)[N]) {
  out += "<thead><tr>";
  for (const char* name : columns) out += std::string("<th>") + name + "</th>";
  out += "</tr></thead>\n<tbody>\n";
}

// Nothing for a plug-in without figures, which does not tell its agent's state.
std::string State(const DeviceMetrics& device) {
  if (!device.figures) return "";
  if (IsFailing(device)) return "failing: " + device.figures->cause;
  if (IsAnswering(device)) return "answering";
  return "no pass ended yet";
}

std::string Since(const DeviceMetrics& device, double now) {
  // An unknown state has no moment it began, so the cell stays empty instead of showing a
  // meaningless date.
  if (!device.figures || device.figures->agent == AgentState::kUnknown) return "";
  const double since = static_cast<double>(device.figures->agent_since);
  return Time(since) + " (" + Age(since, now) + ")";
}

// The shape the device asks and its size; during a bulk rest, the one it falls back to and until when.
std::string Shape(const DeviceMetrics& device, double now) {
  if (!device.figures) return "";
  const DriverFigures& figures = *device.figures;
  if (figures.max_repetitions == 0) return "one binding per request";
  // The size the path answers, once a pass told it, below the configured one when the path shrank it.
  const uint64_t configured = static_cast<uint64_t>(figures.max_repetitions);
  // With 40 configured and 10 told by the last pass, the size is 10 and the cell reads "bulk, 10
  // per request (40 configured)". Before the first pass, or when the pass tells 0, the configured
  // size stands; min keeps a larger told size from showing above it.
  const uint64_t size = figures.passes > 0 && figures.last_pass.bulk_repetitions > 0
                            ? std::min(figures.last_pass.bulk_repetitions, configured)
                            : configured;
  std::string bulk = "bulk, " + Number(size) + " per request";
  if (size < configured) bulk += " (" + Number(configured) + " configured)";
  const double rest_until = static_cast<double>(figures.bulk_rest_until);
  // A rest that has run out, or a time of 0 for none, leaves only the bulk text.
  if (rest_until <= now) return bulk;
  return bulk + "; resting: one binding per request until " + Time(rest_until);
}

// Whether the device listens for its agent's notifications; the device's log line tells why an
// address could not be opened.
std::string Notifications(const DeviceMetrics& device) {
  if (!device.figures) return "";
  const NotificationFigures& notifications = device.figures->notifications;
  // A dash rather than an empty text: the plug-in has figures and says it does not listen, which
  // differs from not knowing.
  if (!notifications.listening) return "—";
  return notifications.open ? "listening" : "not listening (its address could not be opened)";
}

void DeviceRow(std::string& out, const DeviceMetrics& device, double now) {
  out += IsFailing(device) ? "<tr class=\"failing\">" : "<tr>";
  Cell(out, Number(device.id), "n");
  Cell(out, device.agent);
  Cell(out, State(device));
  Cell(out, Since(device, now));
  // Rounds count the records the host received, passes come from the driver's figures, so either
  // can be 0 while the other is not. The time of the last round means something only once there
  // was a round.
  const bool walked = device.rounds > 0;
  Cell(out, walked ? Time(device.last_round_seconds) : "none yet");
  Cell(out, walked ? Age(device.last_round_seconds, now) : "");
  Cell(out, Number(device.rounds), "n");
  const bool passed = device.figures && device.figures->passes > 0;
  Cell(out, passed ? Seconds(device.figures->last_pass.seconds) : "", "n");
  Cell(out, passed ? Number(device.figures->last_pass.requests) : "", "n");
  Cell(out, passed ? Number(device.figures->last_pass.retransmissions) : "", "n");
  Cell(out, Shape(device, now));
  // Marked only when listening was asked for and the address is not open; a device that does not
  // listen at all is no problem.
  const bool deaf = device.figures && device.figures->notifications.listening && !device.figures->notifications.open;
  Cell(out, Notifications(device), deaf ? "bad" : nullptr);
  out += "</tr>\n";
}

// For active signals only: the store sets raised_seconds to 0 when a signal clears, which would
// print as the epoch.
void AlarmRow(std::string& out, const DeviceMetrics& device, const SignalState& signal, double now) {
  out += "<tr>";
  Cell(out, Number(device.id), "n");
  Cell(out, signal.name);
  Cell(out, Number(signal.number), "n");
  Cell(out, signal.id);
  Cell(out, Time(signal.raised_seconds) + " (" + Age(signal.raised_seconds, now) + ")");
  out += "</tr>\n";
}

struct Counts {
  std::size_t answering = 0, failing = 0, roundless = 0, alarms = 0;
};

Counts Count(const std::vector<DeviceMetrics>& devices) {
  Counts counts;
  for (const DeviceMetrics& device : devices) {
    counts.answering += IsAnswering(device) ? 1 : 0;
    counts.failing += IsFailing(device) ? 1 : 0;
    counts.roundless += device.rounds == 0 ? 1 : 0;
    // Cleared signals stay in the list with active false, so its size is not the number of alarms.
    for (const SignalState& signal : device.signals) counts.alarms += signal.active ? 1 : 0;
  }
  return counts;
}

// A count of 0 is not marked even for a bad kind, so "0 failing" looks like the plain items.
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
  SummaryItem(out, counts.alarms, counts.alarms == 1 ? "active alarm" : "active alarms", true);
  out += "</p>\n";
}

// Failing devices first, each group in the configuration's order.
std::vector<const DeviceMetrics*> FailingFirst(const std::vector<DeviceMetrics>& devices) {
  // The pointers lead into the caller's vector, which must not change while they are used; this
  // spares copying the devices with their signals.
  std::vector<const DeviceMetrics*> order;
  order.reserve(devices.size());
  for (const DeviceMetrics& device : devices) order.push_back(&device);
  // The partition has to be the stable one, or devices would lose the configuration's order within
  // their group.
  std::stable_partition(order.begin(), order.end(), [](const DeviceMetrics* device) { return IsFailing(*device); });
  return order;
}

void Devices(std::string& out, const std::vector<DeviceMetrics>& devices, double now) {
  out += "<h2>Devices</h2>\n<table id=\"devices\">\n";
  HeadRow(out, kDeviceColumns);
  for (const DeviceMetrics* device : FailingFirst(devices)) DeviceRow(out, *device, now);
  out += "</tbody></table>\n";
}

void Alarms(std::string& out, const std::vector<DeviceMetrics>& devices, std::size_t active, double now) {
  out += "<h2>Active alarms</h2>\n";
  // The total from Count decides this, so it must count by the same test the loop below uses, or a
  // table without rows could appear.
  if (active == 0) {
    out += "<p>None.</p>\n";
    return;
  }
  out += "<table id=\"alarms\">\n";
  HeadRow(out, kAlarmColumns);
  for (const DeviceMetrics& device : devices) {
    for (const SignalState& signal : device.signals) {
      if (signal.active) AlarmRow(out, device, signal, now);
    }
  }
  out += "</tbody></table>\n";
}

}  // namespace

std::string StatusPage(const std::vector<DeviceMetrics>& devices, const std::string& version, double now) {
  std::string out;
  // An estimate to avoid repeated growth, not a limit: 1000 devices reserve 404096 bytes, and a
  // longer page still grows.
  out.reserve(4096 + 400 * devices.size());
  out += kHead;
  // The same constant sets the browser's reload and the sentence that tells it, so the two agree.
  out += "<meta http-equiv=\"refresh\" content=\"" + std::to_string(kStatusRefreshSeconds) + "\">\n";
  out += "<title>zrmhost status</title>\n";
  Style(out);
  out += "</head>\n<body>\n<h1>zrmhost ";
  AppendHtmlText(out, version);
  out += " status</h1>\n<p>At " + Time(now) + "; reloads every " + std::to_string(kStatusRefreshSeconds) +
         " s.</p>\n";
  const Counts counts = Count(devices);
  Summary(out, devices.size(), counts);
  Devices(out, devices, now);
  Alarms(out, devices, counts.alarms, now);
  out += "</body>\n</html>\n";
  return out;
}

}  // namespace qiraoid
