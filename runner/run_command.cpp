#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>

#include <signal.h>

#include "exporter/web_config.h"
#include "runner/base/runner_error.h"
#include "runner/commands.h"
#include "runner/plugin_host/host_session.h"
#include "runner/run/agent_printer.h"
#include "runner/run/column_map_problems.h"
#include "runner/run/config_problems.h"
#include "runner/run/history_store.h"
#include "runner/run/line_output.h"
#include "runner/run/round_printer.h"
#include "runner/run/run_reload.h"
#include "runner/run/run_signals.h"
#include "runner/run/run_watch.h"
#include "runner/run/watcher_pair.h"
#include "runner/serve/metrics_run.h"

namespace qiraoid {

namespace {

void MakeDirectories(const std::string& path) {
  std::error_code error;
  std::filesystem::create_directories(path, error);
  if (error) throw RunnerError("cannot create history directory " + path + ": " + error.message());
  if (!std::filesystem::is_directory(path, error)) {
    throw RunnerError("history directory " + path + " is not a directory");
  }
}

// The page's guard from --web-config (none without it); when the file has problems, each is told
// and nothing is returned; a guard that leaves the page or its passwords open is told in a line.
std::optional<WebGuard> LoadWebGuard(const std::string& path) {
  WebGuard guard;
  if (path.empty()) return guard;
  const std::vector<std::string> problems = ReadWebConfig(path, "zrmhost", &guard, Diagnose);
  for (const std::string& problem : problems) Log(LogLevel::kError, "web configuration " + path + ": " + problem);
  if (!problems.empty()) return std::nullopt;
  const std::string warning = WebGuardWarning(guard);
  if (!warning.empty()) Diagnose("web configuration " + path + ": " + warning);
  return guard;
}

}  // namespace

int RunDevices(const Options& options) {
  const std::optional<std::vector<DeviceConfig>> accepted = LoadAcceptedConfig(options.config, AgentUse::kRequired);
  const std::optional<ColumnMap> columns = LoadAcceptedColumnMap(options.column_map);
  std::optional<WebGuard> guard = LoadWebGuard(options.web_config);
  if (!accepted || !columns || !guard) return 1;
  const std::vector<DeviceConfig>& configs = *accepted;
  std::optional<HistoryStore> history;
  if (!options.history.empty()) {
    MakeDirectories(options.history);
    history.emplace(options.history, configs);
  }
  const RunWatch watch(options.timeout_seconds, options.silent_after_seconds.value_or(RunWatch::kSilentAfterSeconds));

  LineOutput out(DivertStdout(options.plugin_log));
  RoundProgress progress(DeviceIds(configs), options.rounds, watch.limit());
  DriverLink driver;
  RoundPrinter printer(out, progress, options.json ? LineFormat::kJson : LineFormat::kText, &driver);
  AgentPrinter agents(out, progress);
  std::optional<MetricsRun> metrics;
  if (!options.metrics.empty()) {
    metrics.emplace(options.metrics, std::move(*guard), configs, *columns, options.export_columns, printer, &driver,
                    options.no_device_series ? DeviceSeries::kProbeOnly : DeviceSeries::kOnMetrics);
  }
  // The --json agent events and the device pages both hear the agents' changes.
  std::optional<WatcherPair> watchers;
  DriverWatcher* watcher = options.json ? &agents : nullptr;
  if (metrics) watcher = options.json ? &watchers.emplace(agents, metrics->watcher()) : &metrics->watcher();
  RunReload reload({options.config, options.column_map, options.web_config, options.json}, configs,
                   {progress, out, metrics ? &*metrics : nullptr, history ? &*history : nullptr});
  RunSignals signals([&progress](int signal) { progress.RequestStop(signal); },
                     [&progress] { progress.RequestReload(); });
  standin::SetJournalKept(false);  // a run may last for days

  HostSession session(options.plugin, configs, metrics ? metrics->listener() : printer, &driver, watcher);
  if (metrics) {
    std::function<void(Action::Reply)> ask;
    if (options.web_reload) ask = [&reload](Action::Reply reply) { reload.Ask(std::move(reply)); };
    Log(LogLevel::kInfo, "serving metrics at " + metrics->Serve(session, std::move(ask)));
  }
  progress.RestartClock();  // loading and starting may be slow; the limit is for the rounds
  const int status = watch.AwaitEnd(progress, session, reload);
  signals.Release();
  if (metrics) metrics->EndServing();  // before the devices it reads are deleted
  session.Stop();  // the printer and the store hear the devices' rounds until then
  return status;
}

}  // namespace qiraoid
