/*
 * Reads a column map in two ways: ReadAcceptedColumnMap hands back problems and an unreadable file
 * alike as lines, while LoadAcceptedColumnMap logs the problems and lets a RunnerError through to
 * its caller. Both take an empty path as an empty map, and neither gives out a map that has
 * problems.
 */
#include "runner/run/column_map_problems.h"

#include "runner/base/runner_error.h"
#include "runner/config/config_file.h"
#include "runner/prometheus/metrics_page.h"
#include "runner/run/line_output.h"

namespace qiraoid {

namespace {

// A map names series beside the metrics page's own, which it cannot take.
ColumnMapReading ReadColumnMapFile(const std::string& path) {
  return ReadColumnMap(path, ReadConfigFile(path, "column map"), IsPageFamily);
}

}  // namespace

std::vector<std::string> ColumnMapProblems(const std::string& path) {
  ColumnMap unused;
  return ReadAcceptedColumnMap(path, &unused);
}

std::vector<std::string> ReadAcceptedColumnMap(const std::string& path, ColumnMap* map) {
  if (path.empty()) {
    *map = ColumnMap{};
    return {};
  }
  try {
    ColumnMapReading reading = ReadColumnMapFile(path);
    // With problems, or when reading throws, the caller's map keeps what it held before.
    if (reading.problems.empty()) *map = std::move(reading.map);
    return reading.problems;
  } catch (const RunnerError& error) {
    return {error.what()};
  }
}

std::optional<ColumnMap> LoadAcceptedColumnMap(const std::string& path) {
  if (path.empty()) return ColumnMap{};
  ColumnMapReading reading = ReadColumnMapFile(path);
  for (const std::string& problem : reading.problems) Log(LogLevel::kError, problem);
  if (!reading.problems.empty()) return std::nullopt;
  return std::move(reading.map);
}

}  // namespace qiraoid
