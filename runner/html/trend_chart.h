// A reading's last hour as a small inline SVG line (no script, nothing fetched), beside its
// minimum, maximum and last value; a minute without a point breaks the line.
#pragma once

#include <string>
#include <vector>

#include "runner/store/trend_ring.h"

namespace qiraoid {

// A value as the pages write it: the float's own shortest digits.
std::string ReadingText(float value);

// Appends the chart and its figures for the hour that ends with the minute of `now`; "no round in
// the last hour" without points. `what` names the reading for a screen reader.
void AppendTrendChart(std::string& out, const std::vector<TrendRing::Point>& points, double now,
                      const std::string& what);

}  // namespace qiraoid
