// The Prometheus text exposition format (version 0.0.4) of the devices as the runner sees them:
// the last round's values, the alarm signals' states, rounds so far and the last round's time,
// and the driver's own figures; the columns the operator's column map names, under those names;
// then the runner's version, the alarm signals' table and its process' standard figures. Every
// family is told with HELP and TYPE, a device's samples labelled with its id; label values are
// escaped as the format asks.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "runner/config/column_map.h"
#include "runner/prometheus/process_figures.h"
#include "runner/store/device_metrics.h"

namespace qiraoid {

// How the last reload of the configuration went; a run that never reloaded counts its start.
struct ReloadFigures {
  bool successful = true;
  double success_seconds = 0;  // since the epoch: the last reload (or start) that was applied
};

// The answers the runner's server gave and the credentials it refused, as its server counts them.
struct HttpFigures {
  struct Answers {
    std::string handler;  // "/metrics", or "other" for a path the server does not serve
    int code = 0;
    std::uint64_t count = 0;
  };
  std::vector<Answers> answers;
  std::uint64_t failed_authentications = 0;
};

// What the page tells of the runner itself.
struct RunnerMetrics {
  std::string version;
  std::optional<ProcessFigures> process;  // nothing where it could not be read
  std::optional<ReloadFigures> reload;  // nothing where the runner cannot reload
  std::optional<HttpFigures> http = std::nullopt;  // nothing where no server counts them
};

// Where the page is served, and as what.
inline constexpr char kMetricsPath[] = "/metrics";
inline constexpr char kMetricsContentType[] = "text/plain; version=0.0.4; charset=utf-8";

// Without a column map (or with an empty one) the page is the same as it always was; with one, each
// mapped column is told twice: as a column of qiraoid_cabinet_value and under its mapped name.
// kMapped leaves qiraoid_cabinet_value out, head and all: the map's columns are then the only ones told.
std::string MetricsPage(const std::vector<DeviceMetrics>& devices, const RunnerMetrics& runner,
                        const ColumnMap& columns = {}, ColumnExport exported = ColumnExport::kAll);

// The page's runner families alone: the metrics page of a runner that leaves the devices to /probe.
std::string RunnerPage(const RunnerMetrics& runner);

// One device's part of the metrics page, for a scrape of that device alone: the device families,
// heads and all, with that device's samples, and none of the runner's own families.
std::string ProbePage(const DeviceMetrics& device, const ColumnMap& columns = {},
                      ColumnExport exported = ColumnExport::kAll);

// Whether the page tells a family of that name whatever the column map.
bool IsPageFamily(const std::string& name);

}  // namespace qiraoid
