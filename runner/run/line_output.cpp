#include "runner/run/line_output.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

#include "runner/base/runner_error.h"

namespace qiraoid {

namespace {

// Set once, before the devices' threads start; read from any thread.
std::atomic<bool> log_started{false};
std::atomic<LogLevel> log_level{LogLevel::kInfo};
std::atomic<LogFormat> log_format{LogFormat::kLogfmt};

// --plugin.log's path, empty for standard error: set and read on the main thread only.
std::string& PluginLogPath() {
  static std::string path;
  return path;
}

// All of it, or as much as a reader that went away leaves.
void WriteAll(int fd, const std::string& text) {
  const char* next = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    const ssize_t written = ::write(fd, next, left);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;  // nowhere left to write to
    next += written;
    left -= static_cast<std::size_t>(written);
  }
}

// The file, appended to, as fd 1; false (errno set) when it cannot be opened.
bool PointStdoutAt(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const bool pointed = ::dup2(fd, STDOUT_FILENO) >= 0;
  const int saved = errno;
  ::close(fd);
  errno = saved;
  return pointed;
}

}  // namespace

void LineOutput::Write(std::string line) {
  line.push_back('\n');
  MutexLock guard(&mutex_);
  WriteAll(fd_, line);  // a closed reader loses the line; the run itself goes on
}

int DivertStdout(const std::string& plugin_log) {
  std::fflush(stdout);
  const int kept = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
  if (kept < 0) throw RunnerError(std::string("cannot keep standard output: ") + std::strerror(errno));
  if (plugin_log.empty() || plugin_log == "-") {
    if (::dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
      throw RunnerError(std::string("cannot divert standard output: ") + std::strerror(errno));
    }
    return kept;
  }
  if (!PointStdoutAt(plugin_log)) {
    throw RunnerError("cannot open plug-in log " + plugin_log + ": " + std::strerror(errno));
  }
  PluginLogPath() = plugin_log;
  return kept;
}

void ReopenPluginLog() {
  const std::string& path = PluginLogPath();
  if (path.empty()) return;
  std::fflush(stdout);
  if (!PointStdoutAt(path)) {
    Log(LogLevel::kError, "cannot open plug-in log " + path + " again: " + std::strerror(errno) +
                              "; the plug-in's lines go on to the file it had");
  }
}

void StartLog(LogSettings settings) {
  log_level = settings.level;
  log_format = settings.format;
  log_started = true;
}

void Log(LogLevel level, const std::string& message, const std::vector<LogField>& fields) {
  std::string line;
  if (log_started) {
    if (level < log_level) return;
    line = LogLine(log_format, std::chrono::system_clock::now(), level, message, fields);
  } else {
    line = "zrmhost: " + message;
    for (const LogField& field : fields) line += " " + field.key + "=" + LogfmtValue(field.value);
  }
  line.push_back('\n');
  WriteAll(STDERR_FILENO, line);
}

void LogDevice(LogLevel level, uint32_t device, const std::string& message, std::vector<LogField> fields) {
  fields.insert(fields.begin(), DeviceField(device));
  Log(level, message, fields);
}

void Diagnose(const std::string& message) { Log(LogLevel::kWarn, message); }

}  // namespace qiraoid
