/*
 * Builds the HTML page of one device, and the page for a path that names none. DeviceIdOf turns
 * the path below /status/ into an id; DevicePage then has each section append itself to one
 * string, in the order the reader sees them. The section helpers open and close their own tables,
 * so they can be moved as units. A single now is passed to all that show an age or a chart, so
 * these agree within a page.
 */
#include "runner/html/device_page.h"

#include <algorithm>
#include <charconv>
#include <chrono>

#include "device/signal_descriptions.h"
#include "runner/html/device_figures.h"
#include "runner/html/html_text.h"
#include "runner/html/page_parts.h"
#include "runner/html/trend_chart.h"
#include "snmp/poll/agent_health.h"

namespace qiraoid {

namespace {

constexpr char kDevicePrefix[] = "device/";

// Each list serves both the table's head row and the cell labels in the style, so it must keep the
// order in which the rows write their cells.
constexpr const char* kReadingColumns[] = {"Reading", "Value", "The last hour"};
constexpr const char* kColumnColumns[] = {"Column", "Value"};
constexpr const char* kAlarmColumns[] = {"Signal", "Number", "Raised"};
constexpr const char* kEventColumns[] = {"Time", "Event"};

// The text ends inside an open @media block, which Style closes after adding the cell labels; a
// rule appended here would apply to narrow screens only.
constexpr char kOwnStyle[] =
    ".kv th{font-weight:normal;color:#555;padding-right:1em}\n"
    ".labels{display:block;color:#555;font-size:.9em}\n"
    ".trend{display:block;max-width:100%;height:auto;background:#f1f4f8}\n"
    ".trend path{fill:none;stroke:#1565c0;stroke-width:2;stroke-linecap:round;stroke-linejoin:round}\n"
    ".figures,.none{display:block;color:#555;font-size:.9em}\n"
    "@media (max-width:48em){.kv th{display:block;border:none;padding:.15em .5em 0}\n";

void Style(std::string& out) {
  out += kOwnStyle;
  // The names given here are the ids of the tables further down; renaming one means changing both
  // places.
  AppendCellLabels(out, "readings", kReadingColumns);
  AppendCellLabels(out, "columns", kColumnColumns);
  AppendCellLabels(out, "alarms", kAlarmColumns);
  AppendCellLabels(out, "events", kEventColumns);
  out += "}\n";
}

// From the page at /status/<below> back to /status, relatively, so a proxy's path prefix is kept.
std::string StatusLink(const std::string& below) {
  std::string link;
  // One step up per slash and one more: "device/7" has one slash, so the link is ../../status,
  // which leads from /status/device/7 to /status.
  for (std::size_t level = 0; level <= static_cast<std::size_t>(std::count(below.begin(), below.end(), '/')); ++level) {
    link += "../";
  }
  return link + "status";
}

void BackLink(std::string& out, const std::string& below) {
  out += "<p><a href=\"" + StatusLink(below) + "\">All devices</a></p>\n";
}

std::string Title(const DeviceMetrics& device) {
  // NameLabel gives null when no label serves as a name; the title is then "device 7" instead of,
  // say, "pump (device 7)".
  const std::string* name = NameLabel(device.labels);
  const std::string id = "device " + std::to_string(device.id);
  return name != nullptr ? *name + " (" + id + ")" : id;
}

void KeyRow(std::string& out, std::string_view key, std::string_view value, const char* cell_class = nullptr) {
  out += "<tr><th>";
  AppendHtmlText(out, key);
  out += "</th>";
  AppendCell(out, value, cell_class);
  out += "</tr>\n";
}

// A device without figures counts as not failing, so it gets neither the bad class nor the warning
// above its alarms.
bool IsFailing(const DeviceMetrics& device) { return device.figures && device.figures->agent == AgentState::kFailing; }

std::string State(const DeviceMetrics& device) {
  if (!device.figures) return "not told by this plug-in";
  // kUnknown leaves the switch for the text below it: figures exist, but no pass has yet shown how
  // the agent fares.
  switch (device.figures->agent) {
    case AgentState::kFailing: return "failing: " + device.figures->cause;
    case AgentState::kAnswering: return "answering";
    case AgentState::kUnknown: break;
  }
  return "no pass ended yet";
}

void About(std::string& out, const DeviceMetrics& device, double now) {
  out += "<table class=\"kv\" id=\"device\">\n";
  for (const auto& [name, value] : device.labels) KeyRow(out, name, value);
  KeyRow(out, "agent", device.agent);
  KeyRow(out, "state", State(device), IsFailing(device) ? "bad" : nullptr);
  // Until the state is known, agent_since has nothing to date, so the row is left out.
  if (device.figures && device.figures->agent != AgentState::kUnknown) {
    const double since = static_cast<double>(device.figures->agent_since);
    KeyRow(out, "since", PageTime(since) + " (" + PageAge(since, now) + ")");
  }
  // Without a round, last_round_seconds is no time to show, so the row says "none yet".
  const bool walked = device.rounds > 0;
  KeyRow(
      out, "last round",
      walked ? PageTime(device.last_round_seconds) + " (" + PageAge(device.last_round_seconds, now) + ")" : "none yet");
  for (const auto& [name, text] : FigureLines(device, now)) KeyRow(out, name, text);
  out += "</table>\n";
}

// The result points into device and lasts only as long as its trends stay unchanged; null means
// that the column has no trend.
const std::vector<TrendRing::Point>* TrendOf(const DeviceDetail& device, int column) {
  for (const ReadingTrend& trend : device.trends) {
    if (trend.column == column) return &trend.points;
  }
  return nullptr;
}

std::string LabelsText(const MapLabels& labels) {
  std::string text;
  // The separator goes before each label but the first, as in "phase=1, side=in".
  for (const auto& [name, value] : labels) text += (text.empty() ? "" : ", ") + name + "=" + value;
  return text;
}

void MappedReadings(std::string& out, const DeviceDetail& device, const ColumnMap& columns, double now) {
  out += "<p>The last hour: one point a minute, the last value of that minute.</p>\n<table id=\"readings\">\n";
  AppendHeadRow(out, kReadingColumns);
  const bool walked = device.metrics.rounds > 0;
  for (const MappedMetric& metric : columns.metrics) {
    for (const MappedColumn& column : metric.columns) {
      out += "<tr><td>";
      AppendHtmlText(out, metric.name);
      const std::string labels = LabelsText(column.labels);
      if (!labels.empty()) {
        out += "<span class=\"labels\">";
        AppendHtmlText(out, labels);
        out += "</span>";
      }
      out += "</td>";
      // Columns are numbered from 1 and values from 0, so column 1 reads values[0]; a map with
      // column 0 or one past the end would read outside the array, and nothing here checks that.
      // Before the first round the cell stays empty, so that an initial value does not pass for a
      // reading.
      const std::string value = walked ? ReadingText(device.metrics.values[column.column - 1]) : "";
      // The unit is added only to a text that is not empty: "230" with unit "V" gives "230 V",
      // while an empty value stays empty and does not become a lone unit.
      AppendCell(out, value.empty() || metric.unit.empty() ? value : value + " " + metric.unit, "n");
      out += "<td>";
      const std::vector<TrendRing::Point>* points = TrendOf(device, column.column);
      // A column without a trend still gets its chart call, with an empty list; the temporary
      // lives until the call returns.
      AppendTrendChart(out, points != nullptr ? *points : std::vector<TrendRing::Point>(), now,
                       metric.name + " " + labels);
      out += "</td></tr>\n";
    }
  }
  out += "</tbody></table>\n";
}

// Without a map, only numbers are known: the columns that read anything but zero.
void ColumnReadings(std::string& out, const DeviceMetrics& device) {
  out += "<p>Without a column map, the columns that are not zero, by number.</p>\n<table id=\"columns\">\n";
  AppendHeadRow(out, kColumnColumns);
  // Counts from 1 because the number is shown to the reader; the index into values is one less.
  for (int column = 1; column <= kQiraoidColumns; ++column) {
    const float value = device.values[column - 1];
    // A NaN is not equal to zero, so such a column is listed.
    if (value == 0) continue;
    out += "<tr>";
    AppendCell(out, std::to_string(column), "n");
    AppendCell(out, ReadingText(value), "n");
    out += "</tr>\n";
  }
  out += "</tbody></table>\n";
}

void Readings(std::string& out, const DeviceDetail& device, const ColumnMap& columns, double now) {
  out += "<h2>Readings</h2>\n";
  // With a map the table is drawn even before the first round, its values empty; without one there
  // is nothing to list until a round has ended.
  if (device.metrics.rounds == 0 && columns.metrics.empty()) {
    out += "<p>No round yet.</p>\n";
  } else if (columns.metrics.empty()) {
    ColumnReadings(out, device.metrics);
  } else {
    MappedReadings(out, device, columns, now);
  }
}

// The signal's name as the host got it, its English description beside it.
std::string Described(const std::string& name, uint16_t number) {
  // The lookup takes both number and name; when it finds no description, the name stands alone
  // without a dash.
  const std::string& description = SignalDescription(number, name);
  return description.empty() ? name : name + " — " + description;
}

void Alarms(std::string& out, const DeviceMetrics& device, double now) {
  out += "<h2>Active alarms</h2>\n";
  // The list also holds signals that are not active, so its being non-empty does not mean there is
  // an alarm; without this test a quiet device would show a table with only a head.
  const bool any = std::any_of(device.signals.begin(), device.signals.end(),
                               [](const SignalState& signal) { return signal.active; });
  if (!any) {
    out += "<p>None.</p>\n";
    return;
  }
  // What a failing agent last reported may have changed since, as the status page marks it too.
  const bool failing = IsFailing(device);
  if (failing) out += "<p class=\"bad\">The agent is failing: these alarms are as it last reported them.</p>\n";
  out += "<table id=\"alarms\">\n";
  AppendHeadRow(out, kAlarmColumns);
  for (const SignalState& signal : device.signals) {
    if (!signal.active) continue;
    out += failing ? "<tr class=\"failing\">" : "<tr>";
    AppendCell(out, Described(signal.name, signal.number));
    AppendCell(out, std::to_string(signal.number), "n");
    AppendCell(out, PageTime(signal.raised_seconds) + " (" + PageAge(signal.raised_seconds, now) + ")");
    out += "</tr>\n";
  }
  out += "</tbody></table>\n";
}

// An event carries only the signal's number, so the name is looked up among the device's present
// signals; a number that is not there reads "signal 12".
std::string SignalName(const DeviceMetrics& device, uint16_t number) {
  for (const SignalState& signal : device.signals) {
    if (signal.number == number) return Described(signal.name, number) + " (signal " + std::to_string(number) + ")";
  }
  return "signal " + std::to_string(number);
}

std::string Shape(uint32_t size) {
  // Size 0 stands for the shape without bulk, so a change from 0 to 20 reads "now bulk, 20 per
  // request (was one binding per request)".
  return size == 0 ? "one binding per request" : "bulk, " + std::to_string(size) + " per request";
}

std::string Times(uint32_t count, const char* one, const char* many) {
  // The singular brings its own article: 1 gives "a notification", 3 gives "3 notifications".
  return count == 1 ? one : std::to_string(count) + " " + many;
}

std::string EventText(const DeviceMetrics& device, const DeviceEvent& event) {
  // The meaning of event.number depends on the kind: seconds of failing for kAgentAnswering, the
  // new size for kBulkSize, a count for kBulkGiveUp and kNotified. There is no default, so a
  // compiler can warn about a kind added without its text; a value outside the list gives an empty
  // string.
  switch (event.kind) {
    case EventKind::kAlarmRaised: return "alarm raised: " + SignalName(device, event.signal);
    case EventKind::kAlarmCleared: return "alarm cleared: " + SignalName(device, event.signal);
    // The cause may be absent, so it is tested before it is read.
    case EventKind::kAgentFailing: return "agent failing: " + (event.cause ? *event.cause : std::string());
    case EventKind::kAgentAnswering:
      return "agent answering again after " + HowLong(std::chrono::seconds(event.number)) + " of failing";
    case EventKind::kBulkSize: return "request shape now " + Shape(event.number) + " (was " + Shape(event.before) + ")";
    case EventKind::kBulkGiveUp:
      return "bulk shape given up for one binding per request" +
             (event.number == 1 ? std::string() : ", " + std::to_string(event.number) + " times");
    case EventKind::kNotified: return Times(event.number, "a notification", "notifications") + " started a pass";
    case EventKind::kAdded: return "added by a reload";
    case EventKind::kNewSettings: return "given new settings by a reload";
    case EventKind::kMadeAnew: return "made anew by a reload (its agent or address changed)";
  }
  return "";
}

void Events(std::string& out, const DeviceDetail& device) {
  out += "<h2>Events</h2>\n";
  if (device.events.empty()) {
    out += "<p>None since the runner started.</p>\n";
    return;
  }
  out += "<p>The last " + std::to_string(EventRing::kEvents) + " at most, newest first.</p>\n<table id=\"events\">\n";
  AppendHeadRow(out, kEventColumns);
  // Rows keep the order of device.events, so the "newest first" written above holds only if the
  // list comes that way.
  for (const DeviceEvent& event : device.events) {
    out += "<tr>";
    AppendCell(out, PageTime(event.seconds));
    AppendCell(out, EventText(device.metrics, event));
    out += "</tr>\n";
  }
  out += "</tbody></table>\n";
}

}  // namespace

std::optional<uint32_t> DeviceIdOf(const std::string& below) {
  const std::string_view prefix(kDevicePrefix);
  // compare stops at the end of a shorter string, so a path such as "dev" is simply unequal and
  // the pointer arithmetic below starts within the text.
  if (below.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
  const char* first = below.data() + prefix.size();
  const char* last = below.data() + below.size();
  uint32_t id = 0;
  if (first == last || *first < '0' || *first > '9') return std::nullopt;
  const auto [end, error] = std::from_chars(first, last, id);
  // from_chars stops at the first character that is not a digit, so end must reach last:
  // "device/7/x" stops at the slash and is refused. 4294967296 does not fit in 32 bits and comes
  // back as an error. Leading zeros pass, so "device/007" is device 7.
  if (error != std::errc() || end != last) return std::nullopt;
  return id;
}

std::string DevicePage(const DeviceDetail& device, const ColumnMap& columns, const std::string& version, double now) {
  const std::string title = Title(device.metrics);
  std::string style;
  // Built apart from the page because AppendPageHead takes the finished style as an argument.
  Style(style);
  std::string out;
  // An estimate that saves reallocations, not a limit: three trends reserve 16384 + 3072 = 19456
  // bytes, and a longer page still grows.
  out.reserve(16384 + 1024 * device.trends.size());
  AppendPageHead(out, title + " · zrmhost", style);
  out += "<h1>";
  AppendHtmlText(out, title);
  out += "</h1>\n";
  // The path is rebuilt from the id, as the page is not told what was asked for; only its number
  // of slashes matters to the link.
  BackLink(out, std::string(kDevicePrefix) + std::to_string(device.metrics.id));
  out += "<p>zrmhost ";
  AppendHtmlText(out, version);
  out += "</p>\n";
  AppendPageTime(out, now);
  About(out, device.metrics, now);
  Alarms(out, device.metrics, now);
  Readings(out, device, columns, now);
  Events(out, device);
  out += "</body>\n</html>\n";
  return out;
}

std::string NoDevicePage(const std::string& below) {
  std::string out;
  AppendPageHead(out, "No such device · zrmhost", "");
  out += "<h1>No such device</h1>\n<p>The runner has no device at status/";
  // The path is whatever the request held, so it goes through AppendHtmlText rather than straight
  // into the markup.
  AppendHtmlText(out, below);
  out += ".</p>\n";
  // The link follows the depth of the path asked for: "a/b/c" has two slashes and gives
  // ../../../status.
  BackLink(out, below);
  out += "</body>\n</html>\n";
  return out;
}

}  // namespace qiraoid
