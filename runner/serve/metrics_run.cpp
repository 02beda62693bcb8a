/*
 * Joins the devices' metrics to an HTTP server. The store hears the devices' rounds beside the
 * printer, and the handlers set up in Serve build their pages from the store, the session's
 * figures and the current column map. The mutex covers the map and the last reload's outcome,
 * which a reload may change while a page is being made. The handlers hold references to this
 * object and the session, so serving has to end before either is destroyed.
 */
#include "runner/serve/metrics_run.h"

#include <utility>

#include "exporter/exporter_error.h"
#include "runner/base/runner_error.h"
#include "runner/html/device_page.h"
#include "runner/html/status_page.h"
#include "runner/prometheus/discovery_page.h"
#include "runner/serve/landing_routes.h"
#include "runner/serve/probe_target.h"
#include "runner/serve/status_answer.h"

namespace qiraoid {

namespace {

const char kPlainText[] = "text/plain; charset=utf-8";

}  // namespace

HttpFigures HttpFiguresOf(const RequestFigures& requests) {
  HttpFigures figures;
  for (const AnswerCount& answers : requests.answers) {
    figures.answers.push_back({answers.handler, answers.code, answers.count});
  }
  figures.failed_authentications = requests.failed_checks;
  return figures;
}

// The scheme is read from the guard here because the body moves the guard into the server. Loading
// at the start counts as a successful reload, so there is a success time from the outset.
MetricsRun::MetricsRun(const std::string& address, WebGuard guard, const std::vector<DeviceConfig>& devices,
                       ColumnMap columns, ColumnExport exported, standin::HostListener& printer,
                       const DriverLink* driver, DeviceSeries series)
    : store_(devices, driver),
      columns_(std::make_shared<const ColumnMap>(std::move(columns))),
      reload_{true, SecondsSinceEpoch()},
      exported_(exported),
      series_(series),
      listeners_(printer, store_),
      scheme_(guard.tls ? "https" : "http"),
      host_(ParseListenAddress(address).host) {
  try {
    server_.emplace(ParseListenAddress(address), ServerLimits{}, std::move(guard));
  } catch (const ExporterError& error) {
    throw RunnerError(error.what());
  }
  if (host_.empty()) host_ = server_->host();  // all interfaces: the wildcard address bound
  // Needs no lock: nothing else can reach the object while it is being constructed.
  store_.Follow(*columns_);
}

std::shared_ptr<const ColumnMap> MetricsRun::Columns() const {
  MutexLock guard(&mutex_);
  // The caller gets a share in the map, so a page half made keeps the old one alive when Rewire
  // puts a new one in place.
  return columns_;
}

std::vector<DeviceMetrics> MetricsRun::Snapshot(const HostSession& session, MetricsStore::Signals signals) const {
  std::vector<DeviceMetrics> devices = store_.Snapshot(signals);
  // Asked of the session after the store's snapshot was taken, so the two can be from slightly
  // different moments.
  for (DeviceMetrics& device : devices) device.figures = session.FiguresOf(device.id);
  return devices;
}

std::string MetricsRun::Page(const HostSession& session) const {
  std::shared_ptr<const ColumnMap> columns;
  RunnerMetrics runner{QIRAOID_VERSION, ReadProcessFigures(), std::nullopt, HttpFiguresOf(server_->Requests())};
  {
    // Map and reload outcome are copied under the lock and the page is made after it, so a slow
    // page does not hold up a reload.
    MutexLock guard(&mutex_);
    columns = columns_;
    runner.reload = reload_;
  }
  if (series_ == DeviceSeries::kProbeOnly) return RunnerPage(runner);
  return MetricsPage(Snapshot(session), runner, *columns, exported_);
}

RoutePage MetricsRun::Probe(const HostSession& session, const std::string& query) const {
  const ProbeTarget target = ProbeTargetOf(query);
  if (!target.id) return {400, target.problem, kPlainText};
  std::optional<DeviceMetrics> device = store_.Device(*target.id);
  if (!device) return {404, "no device " + std::to_string(*target.id) + " runs here\n", kPlainText};
  device->figures = session.FiguresOf(*target.id);
  // The temporary pointer from Columns lives until the end of this statement, which keeps the map
  // valid while the page is made.
  return {200, ProbePage(*device, *Columns(), exported_)};
}

RoutePage MetricsRun::Status(const HostSession& session, const std::string& query) const {
  return StatusAnswer(Snapshot(session, MetricsStore::Signals::kActive), query, QIRAOID_VERSION, SecondsSinceEpoch());
}

RoutePage MetricsRun::Below(const HostSession& session, const std::string& below) const {
  const double now = SecondsSinceEpoch();
  const std::optional<uint32_t> id = DeviceIdOf(below);
  std::optional<DeviceDetail> device = id ? store_.Detail(*id, now) : std::nullopt;
  // A path that gives no id and an id with no device end here alike; past this line the id is
  // known to be set.
  if (!device) return {404, NoDevicePage(below)};
  device->metrics.figures = session.FiguresOf(*id);
  return {200, DevicePage(*device, *Columns(), QIRAOID_VERSION, now)};
}

std::string MetricsRun::Serve(HostSession& session, std::function<void(Action::Reply)> reload) {
  auto page = [this, &session] { return Page(session); };
  auto status = [this, &session](const std::string& query) { return Status(session, query); };
  std::vector<Route> routes = LandingRoutes(QIRAOID_VERSION);
  routes.push_back({kMetricsPath, kMetricsContentType, page});
  auto below = [this, &session](const std::string& path) { return Below(session, path); };
  // The handlers stand in a fixed order: the plain page, the paths below it, then the query. A
  // null leaves that kind out.
  routes.push_back({kStatusPath, kStatusContentType, nullptr, below, status});
  auto probe = [this, &session](const std::string& query) { return Probe(session, query); };
  routes.push_back({kProbePath, kMetricsContentType, nullptr, nullptr, probe});
  auto discovery = [this] { return DiscoveryPage(store_.Snapshot(MetricsStore::Signals::kActive)); };
  routes.push_back({kDiscoveryPath, kDiscoveryContentType, discovery});
  // Without a reload function the path is still served, and its 403 tells the caller how to reload
  // instead.
  if (!reload) {
    reload = [](const Action::Reply& reply) {
      reply(403, "reloading over HTTP is not enabled: start zrmhost run with --web-enable-reload, or send SIGHUP\n");
    };
  }
  server_->Serve(std::move(routes), {{kReloadPath, std::move(reload)}});
  // An IPv6 address needs brackets to keep its colons apart from the port: "::1" with port 9100
  // becomes "[::1]:9100".
  const std::string host = host_.find(':') == std::string::npos ? host_ : "[" + host_ + "]";
  return scheme_ + "://" + host + ":" + std::to_string(server_->port()) + kMetricsPath;
}

void MetricsRun::Rewire(ColumnMap columns, WebGuard guard) {
  auto shared = std::make_shared<const ColumnMap>(std::move(columns));
  {
    MutexLock lock(&mutex_);
    columns_ = shared;
  }
  store_.Follow(*shared);
  server_->Reguard(std::move(guard));
}

void MetricsRun::TellReload(bool successful) {
  MutexLock guard(&mutex_);
  reload_.successful = successful;
  // A failed reload keeps the earlier time: success at 1000 and failure at 1600 leave 1000 with
  // successful false.
  if (successful) reload_.success_seconds = SecondsSinceEpoch();
}

// Destroys the server, so Page, Serve and Rewire, which go through it, must not be called
// afterwards.
void MetricsRun::EndServing() { server_.reset(); }

}  // namespace qiraoid
