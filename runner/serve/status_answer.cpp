/*
 * Reads the view from the query before making any device page, so a query without a valid view
 * gets the problem's page and 400.
 */
#include "runner/serve/status_answer.h"

#include "exporter/query_parameters.h"
#include "runner/html/status_page.h"
#include "runner/html/status_view.h"

namespace qiraoid {

RoutePage StatusAnswer(const std::vector<DeviceMetrics>& devices, const std::string& query, const std::string& version,
                       double now) {
  const ViewOrProblem view = StatusViewOf(QueryPairs(query));
  if (!view.view) return {400, NoViewPage(view.problem)};
  return {200, StatusPage(devices, version, now, *view.view)};
}

}  // namespace qiraoid
