// A run's reload, on SIGHUP or POST /-/reload: reads the devices' configuration, the column map
// and the web configuration again and checks them whole as zrmhost check does. A file with a
// problem is refused whole and the run goes on as it was; otherwise the devices are made to match
// the file (config_changes.h), unchanged ones untouched, and the page takes the new map and guard.
// Each reload is told in one line, and with --json as an event on standard output.
// Threads: Reload on the main thread, which owns the session; Ask from any.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "exporter/exporter_server.h"
#include "runner/config/run_config.h"
#include "runner/plugin_host/host_session.h"
#include "runner/run/config_changes.h"
#include "runner/run/history_store.h"
#include "runner/run/line_output.h"
#include "runner/run/round_progress.h"
#include "runner/serve/metrics_run.h"
#include "threads/mutex.h"

namespace qiraoid {

class RunReload {
 public:
  // The files read again, as the command line named them, and whether the reload's line goes out as JSON too.
  struct Files {
    std::string config;
    std::string column_map;  // "" for none
    std::string web_config;  // "" for none
    bool json = false;
  };
  // What a reload touches besides the session; the metrics run and the history store may be absent.
  struct Parts {
    RoundProgress& progress;
    LineOutput& out;
    MetricsRun* metrics;
    HistoryStore* history;
  };

  RunReload(Files files, std::vector<DeviceConfig> running, Parts parts);

  // Asks for a reload whose outcome is replied: 200 with its line, or 500 with the cause.
  void Ask(Action::Reply reply) EXCLUDES(mutex_);
  // Reads the files and applies them; replies to those who asked before it began.
  void Reload(HostSession& session) EXCLUDES(mutex_);

  // The configuration the devices run with; main thread.
  const std::vector<DeviceConfig>& running() const { return running_; }

 private:
  struct Outcome {
    std::optional<ConfigChanges> changes;  // none when refused
    std::string cause;  // empty when all went well
  };
  Outcome ReadAndApply(HostSession& session);
  // The changes made; the cause of the first device that could not be changed, or "".
  std::string Apply(HostSession& session, const ConfigChanges& changes);
  // Whether the device's page goes with it, or is kept for the device made anew (its trends and events).
  enum class Page { kGone, kKept };
  void Start(HostSession& session, const DeviceConfig& config, Page page = Page::kGone);
  void Delete(HostSession& session, uint32_t id, Page page = Page::kGone);
  void Tell(const Outcome& outcome, const std::vector<Action::Reply>& replies) const;

  const Files files_;
  std::vector<DeviceConfig> running_;
  Parts parts_;
  Mutex mutex_;
  std::vector<Action::Reply> waiting_ GUARDED_BY(mutex_);
};

}  // namespace qiraoid
