/*
 * Reads the process' figures from /proc and the system's limits, and turns kernel units into
 * seconds and bytes. ParseProcessStat picks five fields out of the stat line; ReadProcessFigures
 * joins them with the boot time, the tick rate and the page size, and gives nothing if one of
 * these is missing.
 */
#include "runner/prometheus/process_figures.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>
#include <string>
#include <utility>

namespace qiraoid {

namespace {

// Fields counted from the state, the first after the command name (proc(5) numbers them from 3).
constexpr int kUserTime = 11;
constexpr int kSystemTime = 12;
// Field 22 in proc(5), so 22 - 3 = 19.
constexpr int kStartTime = 19;
constexpr int kVirtualSize = 20;
constexpr int kResidentPages = 21;

// The whole field must be digits: "12x", "-1" and an empty field are refused, as is a number too
// large for 64 bits.
bool ParseWhole(std::string_view field, uint64_t& value) {
  const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
  return error == std::errc() && end == field.data() + field.size();
}

// Reads to the end instead of asking for a size, which /proc files report as 0. A file that cannot
// be opened gives an empty string, which the parsers then refuse.
std::string FileText(const char* path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// /proc/stat's "btime": when the system booted, in seconds since the epoch.
std::optional<uint64_t> BootTime() {
  std::istringstream in(FileText("/proc/stat"));
  for (std::string key; in >> key;) {
    if (key == "btime") {
      uint64_t seconds = 0;
      if (in >> seconds) return seconds;
      return std::nullopt;
    }
    // Skips the rest of the line, so that key is always a line's first word.
    in.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
  }
  return std::nullopt;
}

uint64_t OpenDescriptors() {
  std::error_code error;
  uint64_t count = 0;
  // The error_code forms end the walk on a failure instead of throwing.
  for (std::filesystem::directory_iterator entry("/proc/self/fd", error), end; !error && entry != end;
       entry.increment(error)) {
    ++count;
  }
  return count;
}

}  // namespace

std::optional<ProcessStat> ParseProcessStat(std::string_view text) {
  const std::size_t name_end = text.rfind(')');
  if (name_end == std::string_view::npos) return std::nullopt;
  std::string_view rest = text.substr(name_end + 1);
  ProcessStat stat;
  // Must stay in rising order without repeats: the scan below only moves forward, and an index it
  // has already passed would leave the token empty and fail the parse.
  const std::pair<int, uint64_t*> wanted[] = {{kUserTime, &stat.user_ticks},
                                              {kSystemTime, &stat.system_ticks},
                                              {kStartTime, &stat.start_ticks},
                                              {kVirtualSize, &stat.virtual_bytes},
                                              {kResidentPages, &stat.resident_pages}};
  int field = -1;
  std::size_t next = 0;
  for (const auto& [index, value] : wanted) {
    std::string_view token;
    while (field < index) {
      const std::size_t start = rest.find_first_not_of(" \n", next);
      if (start == std::string_view::npos) return std::nullopt;
      // The last field may have no separator after it; min then turns npos into the end of the
      // text.
      next = std::min(rest.find_first_of(" \n", start), rest.size());
      token = rest.substr(start, next - start);
      ++field;
    }
    if (!ParseWhole(token, *value)) return std::nullopt;
  }
  return stat;
}

std::optional<ProcessFigures> ReadProcessFigures() {
  const std::optional<ProcessStat> stat = ParseProcessStat(FileText("/proc/self/stat"));
  const std::optional<uint64_t> boot = BootTime();
  const long ticks = sysconf(_SC_CLK_TCK);
  const long page = sysconf(_SC_PAGESIZE);
  rlimit limit{};
  if (!stat || !boot || ticks <= 0 || page <= 0 || getrlimit(RLIMIT_NOFILE, &limit) != 0) return std::nullopt;
  ProcessFigures figures;
  // At 100 ticks a second, 250 ticks are 2.5 seconds.
  figures.cpu_seconds = static_cast<double>(stat->user_ticks + stat->system_ticks) / static_cast<double>(ticks);
  figures.virtual_bytes = stat->virtual_bytes;
  figures.resident_bytes = stat->resident_pages * static_cast<uint64_t>(page);
  // The kernel counts the start from boot: a boot at 1000 and 500 ticks at 100 a second give 1005.
  figures.start_time_seconds = static_cast<double>(*boot) + static_cast<double>(stat->start_ticks) / ticks;
  figures.open_fds = OpenDescriptors();
  figures.max_fds = static_cast<uint64_t>(limit.rlim_cur);
  return figures;
}

}  // namespace qiraoid
