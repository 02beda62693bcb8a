// zrmhost run --metrics: a store beside the printer that keeps what the host receives, and a
// server bound before any device starts that serves it with the driver's figures once they run, as
// the metrics page, the status page and a page per device below it, each device's series alone at
// /probe?target=ID and the devices' discovery at /sd, beside the landing and health pages; POST /-/reload asks
// for a reload where the run allows it. A reload changes its devices, map and guard as it goes.
// Threads: the runner's main thread makes it, calls Serve and EndServing and destroys it; the
// devices' sampling threads call the listener (printer, then store) until the devices are deleted,
// so it outlives them; the server's own thread makes each page, reading the store and each device's
// figures through the plug-in's entry point. A reload's calls come from the main thread.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "exporter/exporter_server.h"
#include "exporter/web_config.h"
#include "runner/config/column_map.h"
#include "runner/config/run_config.h"
#include "runner/plugin_host/host_session.h"
#include "runner/prometheus/metrics_page.h"
#include "runner/serve/listener_pair.h"
#include "runner/store/metrics_store.h"
#include "threads/mutex.h"

namespace qiraoid {

// Where a reload is asked for over HTTP, as Prometheus asks its own.
inline constexpr char kReloadPath[] = "/-/reload";

// Whether /metrics tells the devices' series beside the runner's own, or leaves them to /probe.
enum class DeviceSeries { kOnMetrics, kProbeOnly };

// The page's figures of what the server counted.
HttpFigures HttpFiguresOf(const RequestFigures& requests);

class MetricsRun {
 public:
  // Binds the address; throws RunnerError when it cannot. The guard says whether to serve HTTPS
  // and to whom; the page names the columns as the map does, and tells the others as `exported` says.
  // With a driver link, the store reads each round's driver figures for the device pages' events.
  MetricsRun(const std::string& address, WebGuard guard, const std::vector<DeviceConfig>& devices, ColumnMap columns,
             ColumnExport exported, standin::HostListener& printer, const DriverLink* driver = nullptr,
             DeviceSeries series = DeviceSeries::kOnMetrics);

  // The listener to give the host session: the printer, then the store.
  standin::HostListener& listener() { return listeners_; }
  // The store, to be told of the agents' changes beside whatever else watches them.
  DriverWatcher& watcher() { return store_; }
  // Serves the session's devices from now until EndServing, which must come before they are deleted;
  // gives the page's address, "http://127.0.0.1:9116/metrics". A POST of /-/reload is handed to
  // `reload`, or refused with 403 without one.
  std::string Serve(HostSession& session, std::function<void(Action::Reply)> reload);
  void EndServing();

  // A reload's steps: a device about to be created, about to be created again, given new settings,
  // deleted; the configuration's order and labels.
  void Adding(const DeviceConfig& device) { store_.Reloaded(device, EventKind::kAdded, SecondsSinceEpoch()); }
  void Renewing(const DeviceConfig& device) { store_.Reloaded(device, EventKind::kMadeAnew, SecondsSinceEpoch()); }
  void GivenSettings(const DeviceConfig& device) {
    store_.Reloaded(device, EventKind::kNewSettings, SecondsSinceEpoch());
  }
  void Removed(uint32_t id) { store_.Remove(id); }
  void Arrange(const std::vector<DeviceConfig>& devices) { store_.Arrange(devices); }
  // The map and guard a reload read; connections open keep the guard they have.
  void Rewire(ColumnMap columns, WebGuard guard) EXCLUDES(mutex_);
  // How the reload ended, for the page's reload figures.
  void TellReload(bool successful) EXCLUDES(mutex_);

 private:
  // The store's devices with each one's driver figures, as both pages tell them.
  std::vector<DeviceMetrics> Snapshot(const HostSession& session,
                                      MetricsStore::Signals signals = MetricsStore::Signals::kAll) const;
  std::string Page(const HostSession& session) const EXCLUDES(mutex_);
  // /probe's answer to a query: the device's series, or why there are none (400, 404).
  RoutePage Probe(const HostSession& session, const std::string& query) const EXCLUDES(mutex_);
  // The status page in the view its query names, or 400 with a page saying why it names none.
  RoutePage Status(const HostSession& session, const std::string& query) const;
  // A path below the status page: a device's page, or 404.
  RoutePage Below(const HostSession& session, const std::string& below) const EXCLUDES(mutex_);
  std::shared_ptr<const ColumnMap> Columns() const EXCLUDES(mutex_);

  MetricsStore store_;
  mutable Mutex mutex_;  // held to swap or copy what a reload changes
  std::shared_ptr<const ColumnMap> columns_ GUARDED_BY(mutex_);
  ReloadFigures reload_ GUARDED_BY(mutex_);
  const ColumnExport exported_;
  const DeviceSeries series_;
  ListenerPair listeners_;
  std::string scheme_;  // before the server, which takes the guard
  std::optional<ExporterServer> server_;  // reset by EndServing
  std::string host_;
};

}  // namespace qiraoid
