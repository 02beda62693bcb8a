// zrmhost run --metrics: a store beside the printer that keeps what the host receives, and a
// server bound before any device starts that serves it with the driver's figures once they run, as
// the metrics page and the status page, beside the landing and health pages.
// Threads: the runner's main thread makes it, calls Serve and EndServing and destroys it; the
// devices' sampling threads call the listener (printer, then store) until the devices are deleted,
// so it outlives them; the server's own thread makes each page, reading the store and each device's
// figures through the plug-in's entry point.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "exporter/exporter_server.h"
#include "exporter/web_config.h"
#include "runner/formats/column_map.h"
#include "runner/formats/run_config.h"
#include "runner/metrics/listener_pair.h"
#include "runner/metrics/metrics_store.h"
#include "runner/plugin_host/driver_link.h"
#include "runner/plugin_host/host_session.h"

namespace qiraoid {

class MetricsRun {
 public:
  // Binds the address; throws RunnerError when it cannot. The guard says whether to serve HTTPS
  // and to whom; the page names the columns as the map does, and tells the others as `exported` says.
  MetricsRun(const std::string& address, WebGuard guard, const std::vector<DeviceConfig>& devices, ColumnMap columns,
             ColumnExport exported, standin::HostListener& printer);

  // The listener to give the host session: the printer, then the store.
  standin::HostListener& listener() { return listeners_; }
  // Serves the session's devices from now until EndServing, which must come before they are deleted;
  // gives the page's address, "http://127.0.0.1:9116/metrics".
  std::string Serve(HostSession& session, const DriverLink& driver);
  void EndServing();

 private:
  // The store's devices with each one's driver figures, as both pages tell them.
  std::vector<DeviceMetrics> Snapshot(HostSession& session, const DriverLink& driver) const;

  MetricsStore store_;
  const ColumnMap columns_;  // read by the server's thread only, after construction
  const ColumnExport exported_;
  ListenerPair listeners_;
  std::string scheme_;  // before the server, which takes the guard
  std::optional<ExporterServer> server_;  // reset by EndServing
  std::string host_;
};

}  // namespace qiraoid
