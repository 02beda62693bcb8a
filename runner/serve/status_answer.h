// The status page's answer to a request's query: the page in the view the query names, or 400
// with a page saying why it names none.
#pragma once

#include <string>
#include <vector>

#include "exporter/exporter_server.h"
#include "runner/store/device_metrics.h"

namespace qiraoid {

RoutePage StatusAnswer(const std::vector<DeviceMetrics>& devices, const std::string& query, const std::string& version,
                       double now);

}  // namespace qiraoid
