/*
 * Finds the target parameter in the query and takes it as a device id only in its single decimal
 * spelling; otherwise the result carries a line to show instead.
 */
#include "runner/serve/probe_target.h"

#include <charconv>

#include "exporter/query_parameters.h"

namespace qiraoid {

namespace {

// An id Prometheus could also be given as "012" or "+12" would make two targets of one device.
std::optional<uint32_t> DeviceId(const std::string& text) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  // "0" itself passes; "00" and "012" do not.
  if (text.size() > 1 && text[0] == '0') return std::nullopt;
  uint32_t id = 0;
  // With digits alone left, only the range can fail: 4294967295 converts, 4294967296 gives an
  // error.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return id;
}

}  // namespace

ProbeTarget ProbeTargetOf(const std::string& query) {
  const std::optional<std::string> target = QueryParameter(query, "target");
  if (!target) return {std::nullopt, "no target: ask for /probe?target=ID, ID a device's id\n"};
  if (const std::optional<uint32_t> id = DeviceId(*target)) return {id, ""};
  return {std::nullopt,
          "the target is not a device id: a whole number in 0-4294967295, in decimal without "
          "leading zeros\n"};
}

}  // namespace qiraoid
