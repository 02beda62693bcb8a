/*
 * Builds the landing page once, when the routes are made, and serves that copy; the health answer
 * is fixed text.
 */
#include "runner/serve/landing_routes.h"

#include "runner/html/landing_page.h"

namespace qiraoid {

std::vector<Route> LandingRoutes(const std::string& version) {
  return {{kLandingPath, "text/html; charset=utf-8", [page = LandingPage(version)] { return page; }},
          {kHealthPath, "text/plain; charset=utf-8", [] { return std::string("Healthy\n"); }}};
}

}  // namespace qiraoid
