/*
 * Writes a device as one table row, along with the head and the CSS that row depends on.
 * LabelNames collects the label columns, and the style, the head and the rows must all be given
 * that same list, because cells are matched to heads and CSS rules by position alone. The fixed
 * columns come from kFigureColumns, and AppendFleetRow fills them in that order through small
 * helpers that return an empty string where a figure is not known. AppendFleetHead leaves the
 * tbody open for the rows, and the caller closes it.
 */
#include "runner/html/fleet_row.h"

#include <algorithm>
#include <cstdio>

#include "runner/html/html_text.h"
#include "runner/html/page_parts.h"
#include "runner/html/status_view.h"

namespace qiraoid {

namespace {

// The columns after the labels: head, what an abbreviated head means, and how the cells sit.
enum CellKind { kText, kNowrap, kFigure };
// On a narrow screen each cell is labelled with `card`, which has the room to say it whole.
struct Column {
  const char* head;
  // Null for a head that needs no explaining; otherwise it becomes the title of an abbr element.
  const char* meaning;
  const char* card;
  // Read for the wide layout only; the narrow branch of AppendFleetStyle does not look at it.
  CellKind kind;
};
// A change of order or number here needs the same change in AppendFleetRow's calls to Cell; the
// head, the CSS and FleetColumns follow by themselves.
constexpr Column kFigureColumns[] = {
    {"Agent", nullptr, "Agent", kNowrap},
    {"State", nullptr, "State", kText},
    {"Since", "how long the agent has been in this state", "Since", kNowrap},
    {"Last round", "how long ago", "Last round", kNowrap},
    {"Pass (s)", "the last pass's seconds", "Last pass (s)", kFigure},
    {"Retr.", "retransmissions in the last pass", "Retransmissions", kFigure},
    {"Shape", "the request shape: bulk and its size, or one binding per request", "Request shape", kNowrap},
    {"Notif.", "whether it listens for its agent's notifications", "Notifications", kNowrap},
};

bool IsFailing(const DeviceMetrics& device) { return device.figures && device.figures->agent == AgentState::kFailing; }

std::string Number(uint64_t value) { return std::to_string(value); }

// Nothing for a plug-in without figures, which does not tell its agent's state.
std::string State(const DeviceMetrics& device) {
  if (!device.figures) return "";
  if (IsFailing(device)) return "failing: " + device.figures->cause;
  if (device.figures->agent == AgentState::kAnswering) return "answering";
  return "no pass ended yet";
}

std::string Since(const DeviceMetrics& device, double now) {
  if (!device.figures || device.figures->agent == AgentState::kUnknown) return "";
  return PageAge(static_cast<double>(device.figures->agent_since), now);
}

// "bulk 100"; "bulk 50 of 100" once the path shrank it; during a bulk rest, the shape it falls
// back to and how long until bulk is tried again.
std::string Shape(const DeviceMetrics& device, double now) {
  if (!device.figures) return "";
  const DriverFigures& figures = *device.figures;
  if (figures.max_repetitions == 0) return "one per request";
  const double rest_until = static_cast<double>(figures.bulk_rest_until);
  // PageAge takes the earlier moment first, so now comes before rest_until here: with now at 1000
  // and a rest until 1090 it tells the 90 seconds left.
  if (rest_until > now) return "one per request (bulk in " + PageAge(now, rest_until) + ")";
  const uint64_t configured = static_cast<uint64_t>(figures.max_repetitions);
  // Before the first pass, or when the last one recorded no bulk size, the configured size stands
  // in. The minimum keeps a recorded 120 against a configured 100 from showing as "bulk 120".
  const uint64_t size = figures.passes > 0 && figures.last_pass.bulk_repetitions > 0
                            ? std::min(figures.last_pass.bulk_repetitions, configured)
                            : configured;
  return "bulk " + Number(size) + (size < configured ? " of " + Number(configured) : "");
}

std::string Notifications(const DeviceMetrics& device) {
  if (!device.figures) return "";
  const NotificationFigures& notifications = device.figures->notifications;
  if (!notifications.listening) return "—";
  return notifications.open ? "listening" : "not listening";
}

std::string PassSeconds(const DeviceMetrics& device) {
  if (!device.figures || device.figures->passes == 0) return "";
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", device.figures->last_pass.seconds);
  return text;
}

void Cell(std::string& out, std::string_view text, const char* cell_class = nullptr) {
  out += cell_class != nullptr ? std::string("<td class=\"") + cell_class + "\">" : std::string("<td>");
  // Empty text must add nothing after the tag, not even a space: the shared style hides td:empty
  // on a narrow screen, which is how unknown figures drop out of a card.
  AppendHtmlText(out, text);
}

// A label's name inside a CSS string: what is not a letter, digit or _ as an escape.
std::string CssText(const std::string& text) {
  std::string out;
  for (const char c : text) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if ((byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || c == '_') {
      out += c;
    } else {
      char escape[8];
      // The space after the hex digits ends the escape. "A-2" becomes "A\2d 2"; without the space
      // CSS would read 2d2 as one code. A byte takes at most two digits, so the text needs no more
      // than 5 of the 8 chars.
      std::snprintf(escape, sizeof escape, "\\%x ", byte);
      out += escape;
    }
  }
  return out;
}

std::string NthCell(std::size_t column) { return ".fleet td:nth-child(" + std::to_string(column) + ")"; }

}  // namespace

std::vector<std::string> LabelNames(const std::vector<DeviceMetrics>& devices) {
  std::vector<std::string> names;
  for (const DeviceMetrics& device : devices) {
    for (const auto& [name, value] : device.labels) {
      if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    }
  }
  return names;
}

std::size_t FleetColumns(const std::vector<std::string>& labels) {
  return 1 + labels.size() + std::size(kFigureColumns);
}

void AppendFleetStyle(std::string& out, const std::vector<std::string>& labels, bool narrow) {
  // With two labels, Device is column 1, the labels are 2 and 3, and Agent is 4.
  const std::size_t first = labels.size() + 2;  // the figures' first column, counted from 1
  if (narrow) {
    out += NthCell(1) + "::before{content:\"Device: \"}";
    // A card has the room to wrap a long label between its words.
    for (std::size_t index = 0; index < labels.size(); ++index) {
      // The wide rules stay in force on a narrow screen too, so the nowrap they put on the labels
      // has to be undone here.
      out += NthCell(index + 2) + "{white-space:normal}" + NthCell(index + 2) + "::before{content:\"" +
             CssText(labels[index]) + ": \"}";
    }
    for (std::size_t index = 0; index < std::size(kFigureColumns); ++index) {
      out += NthCell(first + index) + "::before{content:\"" + kFigureColumns[index].card + ": \"}";
    }
    out += "\n";
    return;
  }
  // On a desktop's line a label gives way to nothing but the failing agent's cause, which wraps.
  for (std::size_t column = 1; column < first; ++column) out += NthCell(column) + "{white-space:nowrap}";
  for (std::size_t index = 0; index < std::size(kFigureColumns); ++index) {
    const CellKind kind = kFigureColumns[index].kind;
    if (kind == kText) continue;
    out +=
        NthCell(first + index) + (kind == kFigure ? "{white-space:nowrap;text-align:right}" : "{white-space:nowrap}");
  }
  out += "\n";
}

void AppendFleetHead(std::string& out, const std::vector<std::string>& labels) {
  out += "<thead><tr><th>Device</th>";
  for (const std::string& label : labels) {
    out += "<th>";
    AppendHtmlText(out, label);
    out += "</th>";
  }
  for (const Column& column : kFigureColumns) {
    if (column.meaning != nullptr) {
      out += std::string("<th><abbr title=\"") + column.meaning + "\">" + column.head + "</abbr></th>";
    } else {
      out += std::string("<th>") + column.head + "</th>";
    }
  }
  out += "</tr></thead>\n<tbody>\n";
}

void AppendFleetRow(std::string& out, const DeviceMetrics& device, std::size_t alarms,
                    const std::vector<std::string>& labels, double now) {
  const std::string id = Number(device.id);
  out += IsFailing(device) ? "<tr class=\"failing\">" : "<tr>";
  out += "<td><a href=\"status/device/" + id + "\">" + id + "</a>";
  if (alarms > 0) out += "<span class=\"mark\">" + Number(alarms) + (alarms == 1 ? " alarm" : " alarms") + "</span>";
  for (const std::string& label : labels) {
    // A device without this label still gets its cell; skipping it would shift the rest of the row
    // one column to the left.
    const std::string* value = LabelOf(device.labels, label);
    Cell(out, value != nullptr ? *value : "");
  }
  Cell(out, device.agent);
  Cell(out, State(device));
  Cell(out, Since(device, now));
  Cell(out, device.rounds > 0 ? PageAge(device.last_round_seconds, now) : "none yet");
  // Figures of the last pass are told only once a pass has ended; until then the cell stays empty
  // rather than showing 0.
  const bool passed = device.figures && device.figures->passes > 0;
  Cell(out, PassSeconds(device));
  Cell(out, passed ? Number(device.figures->last_pass.retransmissions) : "");
  Cell(out, Shape(device, now));
  // Just this pairing reads "not listening" and is marked bad; a device with listening false shows
  // a dash in the normal colour.
  const bool deaf = device.figures && device.figures->notifications.listening && !device.figures->notifications.open;
  Cell(out, Notifications(device), deaf ? "bad" : nullptr);
  out += "</tr>\n";
}

}  // namespace qiraoid
