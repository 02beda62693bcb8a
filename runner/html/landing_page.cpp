/*
 * Returns a fixed page made of string literals, in which the version is the only part that varies.
 */
#include "runner/html/landing_page.h"

namespace qiraoid {

// Relative links, so that the page still leads to its neighbours behind a proxy's path prefix.
std::string LandingPage(const std::string& version) {
  // A browser resolves these links against the page's own address: opened as /cabinets/, "metrics"
  // leads to /cabinets/metrics, where "/metrics" would lose the prefix. The version sits between
  // two runs of adjacent literals, each joined into one by the compiler.
  return "<!DOCTYPE html>\n"
         "<html lang=\"en\">\n"
         "<head><meta charset=\"utf-8\"><meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
         "<title>zrmhost</title></head>\n"
         "<body>\n"
         "<h1>zrmhost</h1>\n"
         "<p>Version " +
         version +
         ": polls power-distribution cabinets over SNMP.</p>\n"
         "<ul>\n"
         "<li><a href=\"metrics\">Metrics</a>, for Prometheus</li>\n"
         "<li><a href=\"status\">Status</a> of every device, for a person</li>\n"
         "<li><a href=\"status\">Each device's page</a> (its readings, their last hour and its events): "
         "follow the device's id on the status page</li>\n"
         "<li><a href=\"sd\">Service discovery</a> of the devices, for Prometheus, which scrapes each one's "
         "series alone at <code>probe?target=ID</code></li>\n"
         "</ul>\n"
         "</body>\n"
         "</html>\n";
}

}  // namespace qiraoid
