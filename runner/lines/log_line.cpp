/*
 * Builds the runner's log lines, in logfmt or JSON, and the times and durations used in them.
 * LogLine writes the time, level and message first and then the fields in the order given. Both
 * formats share Escaped for quoted text; a logfmt value skips it when NeedsQuotes finds nothing to
 * escape or separate. The functions only return strings and share no changing state.
 */
#include "runner/lines/log_line.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <string_view>

#include "runner/base/utf8_text.h"

namespace qiraoid {

namespace {

// Indexed by the enum's value, so the words must keep the order of LogLevel, and of LogFormat
// below. The loops in LogLevelNamed and LogFormatNamed carry the counts 4 and 2 by hand.
constexpr const char* kLevelNames[] = {"debug", "info", "warn", "error"};
constexpr const char* kFormatNames[] = {"logfmt", "json"};
constexpr char kReplacement[] = "\xef\xbf\xbd";  // U+FFFD

// The text inside the quotes, as logfmt's Go readers and JSON both read it back.
std::string Escaped(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte >= 0x80) {
      // A length of 0 is taken as malformed: that one byte becomes U+FFFD and reading resumes at
      // the next, so two bad bytes give two replacements.
      const std::size_t length = Utf8Length(text.substr(at));
      if (length == 0) {
        escaped += kReplacement;
        ++at;
      } else {
        escaped.append(text.substr(at, length));
        at += length;
      }
      continue;
    }
    ++at;
    // Each continue goes on with the outer loop, past the control character test below; only break
    // reaches it.
    switch (byte) {
      case '"': escaped += "\\\""; continue;
      case '\\': escaped += "\\\\"; continue;
      case '\n': escaped += "\\n"; continue;
      case '\r': escaped += "\\r"; continue;
      case '\t': escaped += "\\t"; continue;
      default: break;
    }
    if (byte < 0x20 || byte == 0x7f) {
      char code[8];
      std::snprintf(code, sizeof code, "\\u%04x", byte);
      escaped += code;
    } else {
      escaped.push_back(static_cast<char>(byte));
    }
  }
  return escaped;
}

std::string Quoted(std::string_view text) { return "\"" + Escaped(text) + "\""; }

bool NeedsQuotes(std::string_view text) {
  // Without quotes an empty value would leave nothing after the equals sign.
  if (text.empty()) return true;
  for (std::size_t at = 0; at < text.size();) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte <= ' ' || byte == '=' || byte == '"' || byte == 0x7f) return true;
    if (byte < 0x80) {
      ++at;
      continue;
    }
    const std::size_t length = Utf8Length(text.substr(at));
    // Malformed UTF-8 asks for quotes because only the quoted path goes through Escaped, which
    // replaces it. Well-formed text beyond ASCII stays bare.
    if (length == 0) return true;
    at += length;
  }
  return false;
}

// A number as JSON has it; anything else is quoted rather than make the line invalid.
bool IsJsonNumber(const std::string& text) {
  // An empty string reads as a null character here and is refused on the next line. -0.5 and 0
  // pass; 007, 1. and +1 do not, and neither does 1e5, as exponents are not read.
  std::size_t at = text[0] == '-' ? 1 : 0;
  if (at >= text.size() || !std::isdigit(static_cast<unsigned char>(text[at]))) return false;
  if (text[at] == '0' && at + 1 < text.size() && std::isdigit(static_cast<unsigned char>(text[at + 1]))) return false;
  while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) ++at;
  if (at < text.size() && text[at] == '.') {
    if (++at >= text.size() || !std::isdigit(static_cast<unsigned char>(text[at]))) return false;
    while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) ++at;
  }
  return at == text.size();
}

}  // namespace

const char* LogLevelName(LogLevel level) { return kLevelNames[static_cast<int>(level)]; }

std::optional<LogLevel> LogLevelNamed(const std::string& name) {
  for (int level = 0; level < 4; ++level) {
    if (name == kLevelNames[level]) return static_cast<LogLevel>(level);
  }
  return std::nullopt;
}

const char* LogFormatName(LogFormat format) { return kFormatNames[static_cast<int>(format)]; }

std::optional<LogFormat> LogFormatNamed(const std::string& name) {
  for (int format = 0; format < 2; ++format) {
    if (name == kFormatNames[format]) return static_cast<LogFormat>(format);
  }
  return std::nullopt;
}

LogField DeviceField(uint32_t device) { return {"device", std::to_string(device), true}; }

std::string LogTime(std::chrono::system_clock::time_point when) {
  const auto since = when.time_since_epoch();
  // duration_cast rounds toward zero, so a time before the epoch can leave negative milliseconds.
  // A quarter second before it gives 0 s and -250 ms, which become -1 s and 750 ms, written as
  // 23:59:59.750.
  auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since);
  auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(since - seconds).count();
  if (millis < 0) {  // before 1970: the second before, and what is left of it
    seconds -= std::chrono::seconds(1);
    millis += 1000;
  }
  const std::time_t whole = static_cast<std::time_t>(seconds.count());
  std::tm utc{};
  // gmtime_r fills the caller's own struct, so threads logging at once do not share a buffer as
  // they would with gmtime.
  gmtime_r(&whole, &utc);
  char text[40];
  const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
  std::snprintf(text + length, sizeof text - length, ".%03dZ", static_cast<int>(millis));
  return text;
}

std::string LogfmtValue(const std::string& value) { return NeedsQuotes(value) ? Quoted(value) : value; }

std::string LogLine(LogFormat format, std::chrono::system_clock::time_point when, LogLevel level,
                    const std::string& message, const std::vector<LogField>& fields) {
  if (format == LogFormat::kJson) {
    std::string line =
        "{\"ts\":\"" + LogTime(when) + "\",\"level\":\"" + LogLevelName(level) + "\",\"msg\":" + Quoted(message);
    for (const LogField& field : fields) {
      // Keys are written unescaped in both formats, so they must be plain words without blanks,
      // quotes or equals signs.
      line += ",\"" + field.key + "\":";
      // The number flag alone is not enough: a flagged value such as NaN fails the check and is
      // written as a string. Logfmt ignores the flag.
      line += field.number && IsJsonNumber(field.value) ? field.value : Quoted(field.value);
    }
    return line + "}";
  }
  std::string line = "ts=" + LogTime(when) + " level=" + LogLevelName(level) + " msg=" + Quoted(message);
  for (const LogField& field : fields) line += " " + field.key + "=" + LogfmtValue(field.value);
  return line;
}

std::string SpokenDuration(double seconds) {
  char text[48];
  // Written as a negation so that NaN, for which every comparison is false, becomes 0 along with
  // negative values.
  if (!(seconds >= 0)) seconds = 0;
  // From 9.95 on, one decimal could round up to "10.0 s"; such values go to whole seconds instead,
  // so 9.96 gives "10 s".
  if (seconds < 9.95) {
    std::snprintf(text, sizeof text, "%.1f s", seconds);
    return text;
  }
  // Rounding comes before the unit is chosen, so 59.6 becomes 60 and reads "1 min", not "60 s".
  const long long whole = std::llround(seconds);
  // The larger unit, and the next smaller one when it is not 0.
  auto two = [&text](long long big, const char* big_unit, long long small, const char* small_unit) {
    if (small == 0) {
      std::snprintf(text, sizeof text, "%lld %s", big, big_unit);
    } else {
      std::snprintf(text, sizeof text, "%lld %s %lld %s", big, big_unit, small, small_unit);
    }
    return std::string(text);
  };
  if (whole < 60) {
    std::snprintf(text, sizeof text, "%lld s", whole);
    return text;
  }
  // What is smaller than the second unit is cut off, not rounded: 150 gives "2 min 30 s", but 7199
  // gives "1 h 59 min" and loses its 59 seconds.
  if (whole < 3600) return two(whole / 60, "min", whole % 60, "s");
  if (whole < 86400) return two(whole / 3600, "h", whole / 60 % 60, "min");
  return two(whole / 86400, "d", whole / 3600 % 24, "h");
}

}  // namespace qiraoid
