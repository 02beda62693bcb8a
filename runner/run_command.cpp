#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>

#include <signal.h>

#include "exporter/web_config.h"
#include "runner/column_map_problems.h"
#include "runner/commands.h"
#include "runner/config_problems.h"
#include "runner/formats/runner_error.h"
#include "runner/metrics/metrics_run.h"
#include "runner/metrics/watcher_pair.h"
#include "runner/plugin_host/host_session.h"
#include "runner/run/agent_printer.h"
#include "runner/run/history_store.h"
#include "runner/run/line_output.h"
#include "runner/run/round_printer.h"
#include "runner/run/run_signals.h"
#include "runner/run_reload.h"

namespace qiraoid {

namespace {

// Without --timeout a silent device is still mentioned, but the run goes on.
constexpr double kQuietWarningSeconds = 30;

void MakeDirectories(const std::string& path) {
  std::error_code error;
  std::filesystem::create_directories(path, error);
  if (error) throw RunnerError("cannot create history directory " + path + ": " + error.message());
  if (!std::filesystem::is_directory(path, error)) {
    throw RunnerError("history directory " + path + " is not a directory");
  }
}

std::string Seconds(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%g s", seconds);
  return text;
}

// The page's guard from --web-config (none without it); when the file has problems, each is told
// and nothing is returned; a guard that leaves the page or its passwords open is told in a line.
std::optional<WebGuard> LoadWebGuard(const std::string& path) {
  WebGuard guard;
  if (path.empty()) return guard;
  const std::vector<std::string> problems = ReadWebConfig(path, "zrmhost", &guard, Diagnose);
  for (const std::string& problem : problems) Diagnose("web configuration " + path + ": " + problem);
  if (!problems.empty()) return std::nullopt;
  const std::string warning = WebGuardWarning(guard);
  if (!warning.empty()) Diagnose("web configuration " + path + ": " + warning);
  return guard;
}

// Names the device's last failing cause when it told one.
std::string SilenceMessage(const RoundProgress::Wake& wake, const std::string& agent, double limit,
                           const std::optional<std::string>& cause) {
  std::string message = "device " + std::to_string(wake.device) + " (agent " + agent +
                        ") completed no round within " + Seconds(limit);
  if (wake.rounds > 0) message += " after its round " + std::to_string(wake.rounds);
  if (cause) return message + ": failing: " + *cause;
  if (wake.rounds == 0) return message + ": its agent is unreachable or does not answer";
  return message + ": its agent stopped answering or the device stalled";
}

std::string AgentOf(const std::vector<DeviceConfig>& configs, uint32_t device) {
  for (const DeviceConfig& config : configs) {
    if (config.id == device) return config.agent;
  }
  return "";
}

class RunWatch {
 public:
  explicit RunWatch(const Options& options)
      : fatal_(options.timeout_seconds.has_value()),
        limit_(options.timeout_seconds.value_or(kQuietWarningSeconds)) {}

  std::chrono::steady_clock::duration limit() const {
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(limit_));
  }

  // Waits for the end of the run, reloading when asked, and gives its exit status.
  int AwaitEnd(RoundProgress& progress, HostSession& session, RunReload& reload) const {
    for (;;) {
      const RoundProgress::Wake wake = progress.Wait();
      switch (wake.outcome) {
        case RoundProgress::Outcome::kGoalReached:
          return 0;
        case RoundProgress::Outcome::kStopped:
          Diagnose(std::string("stopping on ") + (wake.signal == SIGINT ? "SIGINT" : "SIGTERM"));
          return 0;
        case RoundProgress::Outcome::kReload:
          reload.Reload(session);
          break;
        case RoundProgress::Outcome::kStalled:
          Diagnose(SilenceMessage(wake, AgentOf(reload.running(), wake.device), limit_,
                                  FailingCause(session, wake.device)) +
                   (fatal_ ? "; giving up" : "; still waiting"));
          if (fatal_) return 1;
          break;
      }
    }
  }

 private:
  // The cause the device's last line gave while its agent is failing, from the plug-in's figures.
  static std::optional<std::string> FailingCause(const HostSession& session, uint32_t device) {
    const std::optional<DriverFigures> figures = session.FiguresOf(device);
    if (!figures || figures->agent != AgentState::kFailing) return std::nullopt;
    return figures->cause;
  }

  bool fatal_;
  double limit_;
};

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
  const RunWatch watch(options);

  LineOutput out(DivertStdoutToStderr());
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
  RunReload reload(options, configs, {progress, out, metrics ? &*metrics : nullptr, history ? &*history : nullptr});
  RunSignals signals([&progress](int signal) { progress.RequestStop(signal); },
                     [&progress] { progress.RequestReload(); });
  standin::SetJournalKept(false);  // a run may last for days

  HostSession session(options.plugin, configs, metrics ? metrics->listener() : printer, &driver,
                      watcher);
  if (metrics) {
    std::function<void(Action::Reply)> ask;
    if (options.web_reload) ask = [&reload](Action::Reply reply) { reload.Ask(std::move(reply)); };
    Diagnose("serving metrics at " + metrics->Serve(session, std::move(ask)));
  }
  progress.RestartClock();  // loading and starting may be slow; the limit is for the rounds
  const int status = watch.AwaitEnd(progress, session, reload);
  signals.Release();
  if (metrics) metrics->EndServing();  // before the devices it reads are deleted
  session.Stop();  // the printer and the store hear the devices' rounds until then
  return status;
}

}  // namespace qiraoid
