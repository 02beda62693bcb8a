#include "runner/html/device_figures.h"

#include <algorithm>
#include <cstdio>

#include "runner/html/page_parts.h"

namespace qiraoid {

namespace {

std::string Number(uint64_t value) { return std::to_string(value); }

std::string LastPass(const DriverFigures& figures) {
  if (figures.passes == 0) return "none ended yet";
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.3f", figures.last_pass.seconds);
  const uint64_t requests = figures.last_pass.requests, retransmissions = figures.last_pass.retransmissions;
  return std::string(seconds) + " s, " + Number(requests) + (requests == 1 ? " request, " : " requests, ") +
         Number(retransmissions) + (retransmissions == 1 ? " retransmission" : " retransmissions");
}

// The shape the device asks and its size; during a bulk rest, the one it falls back to and until when.
std::string Shape(const DriverFigures& figures, double now) {
  if (figures.max_repetitions == 0) return "one binding per request";
  // The size the path answers, once a pass told it, below the configured one when the path shrank it.
  const uint64_t configured = static_cast<uint64_t>(figures.max_repetitions);
  const uint64_t size = figures.passes > 0 && figures.last_pass.bulk_repetitions > 0
                            ? std::min(figures.last_pass.bulk_repetitions, configured)
                            : configured;
  std::string bulk = "bulk, " + Number(size) + " per request";
  if (size < configured) bulk += " (" + Number(configured) + " configured)";
  const double rest_until = static_cast<double>(figures.bulk_rest_until);
  if (rest_until <= now) return bulk;
  return bulk + "; resting: one binding per request until " + PageTime(rest_until);
}

// The device's log line tells why an address could not be opened.
std::string Notifications(const NotificationFigures& notifications) {
  if (!notifications.listening) return "no listening address";
  return notifications.open ? "listening" : "not listening (its address could not be opened)";
}

}  // namespace

std::vector<std::pair<std::string, std::string>> FigureLines(const DeviceMetrics& device, double now) {
  std::vector<std::pair<std::string, std::string>> lines = {{"rounds", Number(device.rounds)}};
  if (!device.figures) return lines;
  lines.emplace_back("last pass", LastPass(*device.figures));
  lines.emplace_back("request shape", Shape(*device.figures, now));
  lines.emplace_back("notifications", Notifications(device.figures->notifications));
  return lines;
}

}  // namespace qiraoid
