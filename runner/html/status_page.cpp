/*
 * Builds the status page as one string from a snapshot of the devices and the view asked for.
 * Place filters, ranks and sorts the devices, and Devices splits the result into those needing
 * attention and the rest, each with its own table. Summary counts separately, over the view
 * without its state filter. Links to other arrangements come from copying the view, changing one
 * part and passing it to Link. The label list is taken from all devices, not only those shown, so
 * that the style and the tables agree on column positions.
 */
#include "runner/html/status_page.h"

#include <algorithm>
#include <cctype>

#include "runner/html/fleet_row.h"
#include "runner/html/html_text.h"
#include "runner/html/page_parts.h"

namespace qiraoid {

namespace {

// AlarmRow writes its cells in this order, and the fifth, Raised, is addressed by position in
// kOwnStyle.
constexpr const char* kAlarmColumns[] = {"Cabinet", "Signal", "Number", "ID", "Raised"};

constexpr char kOwnStyle[] =
    ".mark{margin-left:.4em;padding:0 .3em;color:#fff;background:#b00020;white-space:nowrap}\n"
    ".summary a{display:inline-block;margin:0 1em .3em 0}\n"
    "tr.group th{background:#eef1f5;font-weight:normal}\n"
    "#alarms td:nth-child(5){white-space:nowrap}\n";

bool IsFailing(const DeviceMetrics& device) { return device.figures && device.figures->agent == AgentState::kFailing; }

std::string Number(uint64_t value) { return std::to_string(value); }

// The narrow rules must follow the wide ones: both use the same selectors, so the later one wins
// inside the media query. The last line's second brace closes that query.
void Style(std::string& out, const std::vector<std::string>& labels) {
  out += kOwnStyle;
  AppendFleetStyle(out, labels, false);
  out += "@media (max-width:48em){\n";
  AppendFleetStyle(out, labels, true);
  AppendCellLabels(out, "alarms", kAlarmColumns);
  out += "tr.group th{display:block}}\n";
}

// A device as the page places it: what needs attention first (alarms, then a failing agent, then
// no round yet), the rest after.
struct Placed {
  // Points into the vector given to StatusPage, which must stay unchanged while the page is built;
  // group points into the same device's labels.
  const DeviceMetrics* device = nullptr;
  std::size_t alarms = 0;
  int rank = 0;  // 0 alarms, 1 failing, 2 no round yet, 3 the rest
  const std::string* group = nullptr;  // its value of the label grouped by; nothing without one
};

// The first match decides, so a failing device that still has active alarms ranks 0, not 1.
// Devices relies on the ranks below 3 being those that need attention.
int Rank(const DeviceMetrics& device, std::size_t alarms) {
  if (alarms > 0) return 0;
  if (IsFailing(device)) return 1;
  return device.rounds == 0 ? 2 : 3;
}

std::size_t ActiveAlarms(const DeviceMetrics& device) {
  return static_cast<std::size_t>(std::count_if(device.signals.begin(), device.signals.end(),
                                                [](const SignalState& signal) { return signal.active; }));
}

// "R2" before "R10": runs of digits by their number, the rest byte by byte.
bool NaturalLess(const std::string& a, const std::string& b) {
  std::size_t i = 0, j = 0;
  auto digit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
  while (i < a.size() && j < b.size()) {
    if (digit(a[i]) && digit(b[j])) {
      // When a run of digits reaches the end of the string, its end is npos; substr clips the
      // length, and the minimum further down brings the index back to the string's size.
      const std::size_t a_end = a.find_first_not_of("0123456789", i), b_end = b.find_first_not_of("0123456789", j);
      const std::string x = a.substr(i, a_end - i), y = b.substr(j, b_end - j);
      // Leading zeros do not count: "007" becomes "7", and "000" becomes empty, since the search
      // finds nothing and the minimum takes the whole length.
      const std::string x_trim = x.substr(std::min(x.find_first_not_of('0'), x.size()));
      const std::string y_trim = y.substr(std::min(y.find_first_not_of('0'), y.size()));
      // Without leading zeros the longer run is the larger number, so "2" comes before "10".
      // Nothing is converted to an integer, so a long run of digits cannot overflow.
      if (x_trim.size() != y_trim.size()) return x_trim.size() < y_trim.size();
      if (x_trim != y_trim) return x_trim < y_trim;
      i = std::min(a_end, a.size());
      j = std::min(b_end, b.size());
    } else {
      if (a[i] != b[j]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]);
      ++i, ++j;
    }
  }
  // All compared parts were equal, so the string with less left comes first: "R2" before "R2a".
  // "R2" and "R02" both end with nothing left, so neither is less and they count as one group.
  return a.size() - i < b.size() - j;
}

// Devices without the label grouped by come after every group.
bool GroupLess(const std::string* a, const std::string* b) {
  // Two missing labels must compare as equal, not as less, or the sort would have no consistent
  // order to work with.
  if (a == nullptr || b == nullptr) return a != nullptr && b == nullptr;
  return NaturalLess(*a, *b);
}

// The devices the view shows, in the page's order: by group, then attention first, then the
// configuration's order.
std::vector<Placed> Place(const std::vector<DeviceMetrics>& devices, const StatusView& view) {
  std::vector<Placed> placed;
  for (const DeviceMetrics& device : devices) {
    const std::size_t alarms = ActiveAlarms(device);
    if (!Shows(view, device, alarms)) continue;
    // Stays null without grouping, which makes all groups equal and leaves the rank to decide.
    const std::string* group = view.group.empty() ? nullptr : LabelOf(device.labels, view.group);
    placed.push_back({&device, alarms, Rank(device, alarms), group});
  }
  // Stability is what keeps the configuration's order among devices of the same group and rank; a
  // plain sort could shuffle them.
  std::stable_sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) {
    // Asking both ways tells "before", "after" and "same group" apart; the rank counts only in the
    // last case.
    if (GroupLess(a.group, b.group)) return true;
    if (GroupLess(b.group, a.group)) return false;
    return a.rank < b.rank;
  });
  return placed;
}

std::string Href(const StatusView& view) {
  const std::string query = ViewQuery(view);
  // An empty link would keep the query of the page being shown, so the view without filters names
  // the page itself.
  return query.empty() ? "status" : "?" + query;
}

void Link(std::string& out, const StatusView& view, std::string_view text, const char* link_class = nullptr) {
  out += "<a href=\"";
  // A query with several parts joins them with &, which has to be escaped inside the attribute.
  AppendHtmlText(out, Href(view));
  out += link_class != nullptr ? std::string("\" class=\"") + link_class + "\">" : std::string("\">");
  AppendHtmlText(out, text);
  out += "</a>";
}

// The counts of the devices the view's labels keep, whatever their state; each links to the
// devices it counts, in that view.
void Summary(std::string& out, const std::vector<DeviceMetrics>& devices, const StatusView& view) {
  // Only the states are dropped; label filters and grouping stay, and so carry over into each link
  // below.
  StatusView scope = view;
  scope.states.clear();
  std::size_t counts[4] = {}, all = 0, alarms = 0;
  // The order must match words and counts below, which are read by the same index; index 0,
  // answering, is the one never marked bad.
  constexpr DeviceState kCounted[] = {DeviceState::kAnswering, DeviceState::kFailing, DeviceState::kWaiting,
                                      DeviceState::kAlarm};
  for (const DeviceMetrics& device : devices) {
    const std::size_t active = ActiveAlarms(device);
    if (!Shows(scope, device, active)) continue;
    ++all;
    alarms += active;
    for (std::size_t index = 0; index < 4; ++index) counts[index] += IsIn(device, active, kCounted[index]) ? 1 : 0;
  }
  const char* const words[] = {" answering", " failing", " without a round yet", " with active alarms"};
  out += "<p class=\"summary\">";
  Link(out, scope, Number(all) + (all == 1 ? " device" : " devices"));
  for (std::size_t index = 0; index < 4; ++index) {
    StatusView only = scope;
    only.states = {kCounted[index]};
    Link(out, only, Number(counts[index]) + words[index], index > 0 && counts[index] > 0 ? "bad" : nullptr);
  }
  out += alarms > 0 ? "<a href=\"#alarms\" class=\"bad\">" : "<a href=\"#alarms\">";
  out += Number(alarms) + (alarms == 1 ? " active alarm" : " active alarms") + "</a></p>\n";
}

// What the view keeps, and the other arrangements it can take.
void ViewLine(std::string& out, const std::vector<DeviceMetrics>& devices, const StatusView& view,
              const std::vector<std::string>& labels, std::size_t shown) {
  out += "<p class=\"view\">";
  const std::string kept = ViewText(view);
  if (!kept.empty()) {
    out += "Showing ";
    AppendHtmlText(out, kept);
    out += ": " + Number(shown) + " of " + Number(devices.size()) + " devices. <a href=\"status\">All devices</a>. ";
  }
  out += "Group by:";
  for (const std::string& label : labels) {
    // Starting from a copy keeps the current filters, so choosing a group changes the arrangement
    // and not the devices shown.
    StatusView grouped = view;
    grouped.group = label;
    out += " ";
    Link(out, grouped, label);
  }
  if (!view.group.empty()) {
    StatusView ungrouped = view;
    ungrouped.group.clear();
    out += " (";
    Link(out, ungrouped, "none");
    out += ")";
  }
  out += ".</p>\n";
}

// A group's heading row: its label's value, linking the view of that value alone.
void GroupRow(std::string& out, const StatusView& view, const std::string* value, std::size_t columns,
              std::size_t count) {
  StatusView only = view;
  // Filters on the grouped label give way to this one value, while those on other labels and the
  // states stay. In a view that keeps rows A and B, grouped by row, the heading of A links to A
  // alone.
  only.labels.erase(std::remove_if(only.labels.begin(), only.labels.end(),
                                   [&](const LabelFilter& filter) { return filter.name == view.group; }),
                    only.labels.end());
  // The group without the label is asked for by an empty value.
  only.labels.push_back({view.group, {value != nullptr ? *value : ""}});
  out += "<tr class=\"group\"><th colspan=\"" + Number(columns) + "\">";
  Link(out, only, value != nullptr ? view.group + "=" + *value : "no " + view.group);
  out += " (" + Number(count) + ")</th></tr>\n";
}

void DeviceTable(std::string& out, const char* id, const std::vector<Placed>& rows, const StatusView& view,
                 const std::vector<std::string>& labels, double now) {
  out += std::string("<table id=\"") + id + "\" class=\"fleet\">\n";
  AppendFleetHead(out, labels);
  for (std::size_t at = 0; at < rows.size(); ++at) {
    // Relies on the rows being sorted by group: a new group starts where the previous row's group
    // is less than this one's. Unsorted rows would give missing or repeated headings.
    if (!view.group.empty() && (at == 0 || GroupLess(rows[at - 1].group, rows[at].group))) {
      // Counts ahead to the end of the group within this table only. If one of five devices in a
      // group needs attention, its heading says 1 in the first table and 4 in the second.
      std::size_t end = at;
      while (end < rows.size() && !GroupLess(rows[at].group, rows[end].group)) ++end;
      GroupRow(out, view, rows[at].group, FleetColumns(labels), end - at);
    }
    AppendFleetRow(out, *rows[at].device, rows[at].alarms, labels, now);
  }
  out += "</tbody></table>\n";
}

// "Cabinet A-2 (12)", or "device 12" without a name.
std::string CabinetName(const DeviceMetrics& device) {
  const std::string* name = NameLabel(device.labels);
  return name != nullptr ? *name + " (" + Number(device.id) + ")" : "device " + Number(device.id);
}

void AlarmRow(std::string& out, const DeviceMetrics& device, const SignalState& signal, double now) {
  out += IsFailing(device) ? "<tr class=\"failing\"><td>" : "<tr><td>";
  out += "<a href=\"status/device/" + Number(device.id) + "\">";
  AppendHtmlText(out, CabinetName(device));
  out += "</a>";
  // What a failing agent last reported may have changed since.
  if (IsFailing(device)) out += "<span class=\"mark\">agent failing</span>";
  out += "</td>";
  AppendCell(out, signal.name);
  AppendCell(out, Number(signal.number), "n");
  AppendCell(out, signal.id);
  AppendCell(out, PageTime(signal.raised_seconds) + " (" + PageAge(signal.raised_seconds, now) + ")");
  out += "</tr>\n";
}

void Alarms(std::string& out, const std::vector<Placed>& attention, double now) {
  // Tested beforehand so that a view without alarms gets a sentence instead of a table with a head
  // and no rows.
  const bool any = std::any_of(attention.begin(), attention.end(), [](const Placed& row) { return row.alarms > 0; });
  out += "<h3>Active alarms</h3>\n";
  if (!any) {
    out += "<p>None.</p>\n";
    return;
  }
  out += "<table id=\"alarms\">\n";
  AppendHeadRow(out, kAlarmColumns);
  for (const Placed& row : attention) {
    for (const SignalState& signal : row.device->signals) {
      if (signal.active) AlarmRow(out, *row.device, signal, now);
    }
  }
  out += "</tbody></table>\n";
}

void Devices(std::string& out, const std::vector<DeviceMetrics>& devices, const StatusView& view, double now) {
  // Has to be the same list that StatusPage gives to Style; taking it from the placed devices
  // could drop a column and shift the CSS rules onto the wrong cells.
  const std::vector<std::string> labels = LabelNames(devices);
  const std::vector<Placed> placed = Place(devices, view);
  ViewLine(out, devices, view, labels, placed.size());
  std::vector<Placed> attention, rest;
  // Appending in order keeps Place's sorting inside both parts. Devices with active alarms have
  // rank 0, so attention holds all that the alarm table needs.
  for (const Placed& row : placed) (row.rank < 3 ? attention : rest).push_back(row);
  out += "<h2 id=\"attention\">Needs attention: " + Number(attention.size()) +
         (attention.size() == 1 ? " device" : " devices") + "</h2>\n";
  Alarms(out, attention, now);
  if (!attention.empty()) {
    out += "<h3>Alarms, failing agents, no round yet</h3>\n";
    DeviceTable(out, "attention-devices", attention, view, labels, now);
  }
  out += "<h2>The rest: " + Number(rest.size()) + (rest.size() == 1 ? " device" : " devices") + "</h2>\n";
  if (!rest.empty()) DeviceTable(out, "devices", rest, view, labels, now);
}

}  // namespace

std::string StatusPage(const std::vector<DeviceMetrics>& devices, const std::string& version, double now,
                       const StatusView& view) {
  std::string out;
  // Only a first guess at the size, to save reallocations; the string still grows past it when
  // rows are longer.
  out.reserve(8192 + 200 * devices.size());
  std::string style;
  Style(style, LabelNames(devices));
  AppendPageHead(out, "zrmhost status", style);
  out += "<h1>zrmhost ";
  AppendHtmlText(out, version);
  out += " status</h1>\n";
  AppendPageTime(out, now);
  Summary(out, devices, view);
  Devices(out, devices, view, now);
  out += "</body>\n</html>\n";
  return out;
}

// Answers a view that cannot be shown: the problem's text is escaped, and the page lists the
// parameters the status page takes, with a link back to all devices.
std::string NoViewPage(const std::string& problem) {
  std::string out;
  AppendPageHead(out, "No such view · zrmhost", "");
  out += "<h1>No such view</h1>\n<p>";
  AppendHtmlText(out, problem);
  out +=
      "</p>\n<p>The status page takes <code>state=alarm</code>, <code>failing</code>, <code>waiting</code> or "
      "<code>answering</code> (repeated: any of them), <code>label.NAME=VALUE</code> (repeated: any of the values) "
      "and <code>group=NAME</code>.</p>\n<p><a href=\"status\">All devices</a></p>\n</body>\n</html>\n";
  return out;
}

}  // namespace qiraoid
