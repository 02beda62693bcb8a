// The routes beside /metrics that the exporters have: "/", the landing page, and "/-/healthy",
// 200 while the server runs, for a load balancer or a supervisor.
#pragma once

#include <string>
#include <vector>

#include "exporter/exporter_server.h"

namespace qiraoid {

inline constexpr char kLandingPath[] = "/";
inline constexpr char kHealthPath[] = "/-/healthy";

// Both routes, the landing page naming the version given.
std::vector<Route> LandingRoutes(const std::string& version);

}  // namespace qiraoid
