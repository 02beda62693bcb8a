// The runner's own lines on standard error, as Prometheus exporters write theirs: logfmt
//   ts=2026-12-10T19:01:58.123Z level=warn msg="completed no round within 30 s: ..." device=13
// or one JSON object per line
//   {"ts":"2026-12-10T19:01:58.123Z","level":"warn","msg":"completed no round ...","device":13}
// The time is UTC to the millisecond; the message is always quoted in logfmt, a field's value only
// when it must be (a blank, '=', '"', a control character, or empty). Bytes that are not UTF-8 become
// U+FFFD, so that every line is well-formed UTF-8 (and each JSON line valid JSON).
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qiraoid {

enum class LogLevel { kDebug, kInfo, kWarn, kError };
enum class LogFormat { kLogfmt, kJson };

// "debug", "info", "warn", "error"; and back, nothing for another word.
const char* LogLevelName(LogLevel level);
std::optional<LogLevel> LogLevelNamed(const std::string& name);
// "logfmt", "json"; and back.
const char* LogFormatName(LogFormat format);
std::optional<LogFormat> LogFormatNamed(const std::string& name);

// A field after the message: a number is written bare in JSON, anything else as a string.
struct LogField {
  std::string key;
  std::string value;
  bool number = false;
};
LogField DeviceField(uint32_t device);  // device=12

// One whole line, without its newline.
std::string LogLine(LogFormat format, std::chrono::system_clock::time_point when, LogLevel level,
                    const std::string& message, const std::vector<LogField>& fields);

// "2026-12-10T19:01:58.123Z": UTC, to the millisecond.
std::string LogTime(std::chrono::system_clock::time_point when);

// A logfmt value: as it is, or quoted with \" \\ \n \r \t and \u00XX for other control characters.
std::string LogfmtValue(const std::string& value);

// A length of time as a person says it, rounded to what matters: "0.4 s", "45 s", "2 min 30 s",
// "1 h 5 min", "3 d 4 h".
std::string SpokenDuration(double seconds);

}  // namespace qiraoid
