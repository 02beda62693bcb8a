// The runner's own lines on standard error read back, for tests that run zrmhost: logfmt lines
// (ts=... level=warn msg="..." device=12) and JSON lines, each a time, a level, a message and the
// fields after it; the plug-in's lines and anything else are left as they are.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

// A logfmt line's key=value pairs as go-logfmt reads them: a value bare up to the next blank, or
// quoted with Go's escapes (\" \\ \n \r \t \uXXXX); nothing for a line that is not logfmt.
std::optional<std::vector<std::pair<std::string, std::string>>> ReadLogfmt(const std::string& line);

struct RunnerLine {
  std::string ts;
  std::string level;
  std::string msg;
  std::vector<std::pair<std::string, std::string>> fields;  // after the message, in their order
  std::string Field(const std::string& key) const;  // "" when absent
};

// The line as a runner line: a logfmt line that starts with ts=, level= and msg=, or a JSON object
// with "ts", "level" and "msg" first (a number's field is its text).
std::optional<RunnerLine> ReadRunnerLine(const std::string& line);
// Every runner line of a standard error, in order.
std::vector<RunnerLine> RunnerLines(const std::string& err);

// The standard error with each runner line as "level: msg", its fields after it (" device=12");
// every other line as it is. For finding what the runner told without its times.
std::string Told(const std::string& err);
