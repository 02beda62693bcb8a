/*
 * Supplies the pieces that pages are assembled from by appending to one string. AppendPageHead has
 * to come first, since it opens the document and leaves the body open; the caller writes the
 * closing tags. Moments are seconds since the epoch as a double, and the helpers turn them into
 * local time, an age or an offset.
 */
#include "runner/html/page_parts.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "runner/base/rfc3339_time.h"
#include "runner/html/html_text.h"
#include "snmp/poll/agent_health.h"

namespace qiraoid {

namespace {

constexpr char kHead[] =
    "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
    "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";

constexpr char kStyle[] =
    "body{font-family:sans-serif;margin:.8em;color:#222;background:#fff}\n"
    "h1{font-size:1.3em}h2{font-size:1.1em;margin-top:1.2em}\n"
    ".summary span{display:inline-block;margin:0 1em .3em 0}\n"
    "table{border-collapse:collapse;font-size:.9em}\n"
    "th,td{padding:.3em .5em;border-bottom:1px solid #ddd;text-align:left;vertical-align:top}\n"
    // Text wraps between words only: an address, a time or a word is never broken inside.
    "td{overflow-wrap:normal;word-break:normal}\n"
    "td.n{text-align:right}\n"
    "tr.failing td{background:#fde8e8}\n"
    ".bad{color:#b00020;font-weight:bold}\n"
    // A phone shows each row as a card of labelled lines, and leaves out what is not known.
    "@media (max-width:48em){table,tbody,tr,td{display:block}thead{display:none}\n"
    "tr{border:1px solid #ccc;margin-bottom:.6em}td{border:none;padding:.15em .5em}td.n{text-align:left}\n"
    "td:empty{display:none}td::before{font-weight:bold}}\n";

}  // namespace

void AppendPageHead(std::string& out, std::string_view title, std::string_view style) {
  out += kHead;
  out += "<meta http-equiv=\"refresh\" content=\"" + std::to_string(kStatusRefreshSeconds) + "\">\n<title>";
  AppendHtmlText(out, title);
  out += "</title>\n<style>\n";
  out += kStyle;
  // Follows kStyle so that a page's own rule wins over a shared one of equal specificity. It is
  // written as it is, so text put into it must already be escaped for CSS.
  out += style;
  out += "</style>\n</head>\n<body>\n";
}

void AppendPageTime(std::string& out, double now) {
  out += "<p>At " + PageTime(now) + " (times in " + UtcOffset(now) + ", the server's local time); reloads every " +
         std::to_string(kStatusRefreshSeconds) + " s.</p>\n";
}

std::string PageTime(double seconds) {
  return Rfc3339(std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::duration<double>(seconds))));
}

std::string PageAge(double seconds, double now) {
  // The cast drops the fraction, so an age of 59.9 seconds is told as 59.
  return HowLong(std::chrono::seconds(static_cast<long>(std::max(0.0, now - seconds))));
}

std::string UtcOffset(double seconds) {
  const std::time_t moment = static_cast<std::time_t>(seconds);
  std::tm local{};
  localtime_r(&moment, &local);
  // The sign is printed apart, so the division works on the magnitude: -12600 seconds become 210
  // minutes and then UTC-03:30.
  const long minutes = std::labs(local.tm_gmtoff) / 60;
  char text[16];
  std::snprintf(text, sizeof text, "UTC%c%02ld:%02ld", local.tm_gmtoff < 0 ? '-' : '+', minutes / 60 % 100,
                minutes % 60);
  return text;
}

const std::string* NameLabel(const DeviceLabels& labels) {
  for (const auto& [name, value] : labels) {
    // The pointer leads into labels and is good only as long as they live.
    if (name == "name") return &value;
  }
  return nullptr;
}

void AppendCell(std::string& out, std::string_view text, const char* cell_class) {
  out += cell_class ? std::string("<td class=\"") + cell_class + "\">" : std::string("<td>");
  AppendHtmlText(out, text);
  out += "</td>";
}

}  // namespace qiraoid
