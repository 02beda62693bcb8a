// Which device a scrape of /probe asks for: the query's `target`, a device id in decimal as the
// configuration writes it, or why the query names none.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace qiraoid {

inline constexpr char kProbePath[] = "/probe";

struct ProbeTarget {
  std::optional<uint32_t> id;
  std::string problem;  // without an id: one line saying what is wrong with the query
};

// One spelling per id: decimal digits without a leading zero, at most 4294967295.
ProbeTarget ProbeTargetOf(const std::string& query);

}  // namespace qiraoid
