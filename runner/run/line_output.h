// Where the runner's lines go. The plug-in writes its log lines to fd 1 and the runner's own
// output must stay clean, so a command that loads the plug-in writes its lines to a private copy
// of the real standard output and points fd 1 at standard error, or at the file --plugin.log
// names. The runner's own messages go to standard error: logfmt or JSON lines, as Prometheus
// exporters write theirs (runner/lines/log_line.h), once the command has started its log.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "runner/lines/log_line.h"
#include "threads/mutex.h"

namespace qiraoid {

// Writes whole lines to one file descriptor: lines written from different threads never
// interleave, and each is on its way before Write returns.
class LineOutput {
 public:
  explicit LineOutput(int fd) : fd_(fd) {}
  LineOutput(const LineOutput&) = delete;
  LineOutput& operator=(const LineOutput&) = delete;

  void Write(std::string line) EXCLUDES(mutex_);  // adds the newline

 private:
  int fd_;
  Mutex mutex_;  // one line's writes at a time
};

// Points fd 1, where the plug-in writes its lines, at standard error ("" or "-") or at the file
// `plugin_log`, appended to (made if absent); returns the private descriptor (close-on-exec) of the
// real standard output. Throws RunnerError when the file cannot be opened.
int DivertStdout(const std::string& plugin_log);
// Opens the plug-in's file again at its path, as after logrotate moved it away (a SIGHUP); a file
// that cannot be opened is told, and the plug-in's lines go on to the one they went to.
void ReopenPluginLog();

struct LogSettings {
  LogLevel level = LogLevel::kInfo;  // lines below it are dropped
  LogFormat format = LogFormat::kLogfmt;
};
// From now on every runner line is a logfmt or JSON line with its time, level, message and fields,
// and those below the level are dropped. Before, and in the commands that never start it (check,
// dump, and a command line refused), a line is "zrmhost: <message>", its fields after it.
void StartLog(LogSettings settings);

// One runner line on standard error, in one write so that it never interleaves with the devices'
// log lines.
void Log(LogLevel level, const std::string& message, const std::vector<LogField>& fields = {});
// A line about one device: its id is the first field, device=12.
void LogDevice(LogLevel level, uint32_t device, const std::string& message, std::vector<LogField> fields = {});
// A problem the operator should see, at level warn.
void Diagnose(const std::string& message);

}  // namespace qiraoid
