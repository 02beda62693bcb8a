// What the status page and a device's page share: the document's head with its style and reload,
// times and ages as both tell them, and the tables' cells of escaped text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "runner/config/run_config.h"

namespace qiraoid {

inline constexpr char kStatusContentType[] = "text/html; charset=utf-8";
inline constexpr int kStatusRefreshSeconds = 15;

// The document up to its body: the title (escaped), the shared style, then `style`, CSS of the page's own.
void AppendPageHead(std::string& out, std::string_view title, std::string_view style);
// "At <time> (times in UTC+01:00, the server's local time); reloads every 15 s."
void AppendPageTime(std::string& out, double now);

// A moment to the second in the server's local time, with its offset (RFC 3339).
std::string PageTime(double seconds);
// "3 min 20 s" from `seconds` to `now`; a time ahead of it (a clock set back) counts as none.
std::string PageAge(double seconds, double now);
// "UTC+01:00": the server's offset from UTC at that moment.
std::string UtcOffset(double seconds);

// The device's `name` label, which titles its page; nothing without one.
const std::string* NameLabel(const DeviceLabels& labels);

void AppendCell(std::string& out, std::string_view text, const char* cell_class = nullptr);

// "#devices td:nth-child(2)::before{content:"Agent: "}", for each column: the labels a narrow screen
// shows in each cell, once in the style rather than in every cell.
template <std::size_t N>
void AppendCellLabels(std::string& out, const char* table, const char* const (&columns)[N]) {
  for (std::size_t index = 0; index < N; ++index) {
    out += std::string("#") + table + " td:nth-child(" + std::to_string(index + 1) + ")::before{content:\"" +
           columns[index] + ": \"}";
  }
  out += "\n";
}

template <std::size_t N>
void AppendHeadRow(std::string& out, const char* const (&columns)[N]) {
  out += "<thead><tr>";
  for (const char* name : columns) out += std::string("<th>") + name + "</th>";
  out += "</tr></thead>\n<tbody>\n";
}

}  // namespace qiraoid
