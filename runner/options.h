// The runner's command line, read by CLI11: one command and its options.
#pragma once

#include <optional>
#include <string>

#include "runner/config/column_map.h"
#include "runner/lines/log_line.h"

namespace qiraoid {

enum class Command { kHelp, kRun, kReplay, kDump, kCheck, kNeeds };

struct Options {
  Command command = Command::kHelp;
  std::string help;  // kHelp: the help or version text to print
  std::string plugin;
  std::string config;
  std::string history;  // run: where to append records; replay: where to read them
  std::string dump_file;
  bool json = false;
  bool csv = false;
  std::optional<int> rounds;  // run: stop once every device completed this many
  std::optional<double> timeout_seconds;
  std::string metrics;  // run: HOST:PORT to serve /metrics on; empty for none
  std::string column_map;  // run --metrics, dump --csv, check: the operator's names for columns; empty for none
  std::string web_config;  // run, check: the page's TLS and users (exporters' web configuration); empty for none
  bool web_reload = false;  // run --metrics: POST /-/reload reloads as SIGHUP does
  ColumnExport export_columns = ColumnExport::kAll;  // run --metrics: kMapped only with a column map
  bool no_device_series = false;  // run --metrics: /metrics without the devices' series (they stay on /probe)
  std::optional<double> silent_after_seconds;  // run: when a silent device is told (30 s without it)
  // run, replay: the runner's lines (--log.level, --log.format) and where the plug-in's go ("" or "-":
  // standard error)
  LogLevel log_level = LogLevel::kInfo;
  LogFormat log_format = LogFormat::kLogfmt;
  std::string plugin_log;
  std::string needs_root;  // needs: a controller's root file system; empty for none
  std::string needs_libs;  // needs: a folder of a controller's libraries; empty for none
};

// Throws UsageError naming what is wrong.
Options ParseOptions(int argc, const char* const* argv);

}  // namespace qiraoid
