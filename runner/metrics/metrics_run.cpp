/*
 * Keeps what the devices report in a store and serves it as pages. The constructor pairs the
 * printer with the store and binds the server; Serve hands over the routes. Each page made
 * afterwards calls Snapshot, which joins a fresh copy of the store with the driver's figures.
 */
#include "runner/metrics/metrics_run.h"

#include <chrono>
#include <utility>

#include "exporter/exporter_error.h"
#include "runner/formats/runner_error.h"
#include "runner/metrics/landing_page.h"
#include "runner/metrics/status_page.h"

namespace qiraoid {

MetricsRun::MetricsRun(const std::string& address, WebGuard guard, const std::vector<DeviceConfig>& devices,
                       ColumnMap columns, ColumnExport exported, standin::HostListener& printer)
    : store_(devices),
      columns_(std::move(columns)),
      exported_(exported),
      listeners_(printer, store_),
      scheme_(guard.tls ? "https" : "http"),
      host_(ParseListenAddress(address).host) {
  try {
    server_.emplace(ParseListenAddress(address), ServerLimits{}, std::move(guard));
  } catch (const ExporterError& error) {
    throw RunnerError(error.what());
  }
  if (host_.empty()) host_ = server_->host();  // all interfaces: the wildcard address bound
}

// Figures are paired by position, so the store's order must be the session's device order; out of
// step, a device would show another one's figures.
std::vector<DeviceMetrics> MetricsRun::Snapshot(HostSession& session, const DriverLink& driver) const {
  std::vector<DeviceMetrics> devices = store_.Snapshot();
  for (std::size_t index = 0; index < devices.size(); ++index) {
    devices[index].figures = driver.Figures(session.device(index));
  }
  return devices;
}

std::string MetricsRun::Serve(HostSession& session, const DriverLink& driver) {
  // Both page makers hold the session and the driver by reference, so the two must live until
  // EndServing.
  auto page = [this, &session, &driver] {
    return MetricsPage(Snapshot(session, driver), {QIRAOID_VERSION, ReadProcessFigures()}, columns_, exported_);
  };
  auto status = [this, &session, &driver] {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return StatusPage(Snapshot(session, driver), QIRAOID_VERSION, std::chrono::duration<double>(now).count());
  };
  std::vector<Route> routes = LandingRoutes(QIRAOID_VERSION);
  routes.push_back({kMetricsPath, kMetricsContentType, page});
  routes.push_back({kStatusPath, kStatusContentType, status});
  server_->Serve(std::move(routes));
  // An IPv6 host has colons and needs brackets in a URL: "::1" becomes "[::1]".
  const std::string host = host_.find(':') == std::string::npos ? host_ : "[" + host_ + "]";
  return scheme_ + "://" + host + ":" + std::to_string(server_->port()) + kMetricsPath;
}

void MetricsRun::EndServing() { server_.reset(); }

}  // namespace qiraoid
