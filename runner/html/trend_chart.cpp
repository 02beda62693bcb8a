/*
 * Draws a reading's points as one SVG path and writes the minimum, maximum and last value after
 * it. AppendTrendChart finds the range and the start of the time axis, and PathOf scales each
 * point into the drawing with them. The points must be in time order, because gaps are measured
 * between neighbours and the last point is told as the latest value.
 */
#include "runner/html/trend_chart.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "runner/base/shortest_number.h"
#include "runner/html/html_text.h"

namespace qiraoid {

namespace {

// The viewBox, width and height in AppendTrendChart repeat these sizes as text, so both places
// have to change together.
constexpr double kWidth = 240;
constexpr double kHeight = 40;
constexpr double kMargin = 3;  // so that the stroke at the top and bottom is not cut

std::string Coordinate(double x, double y) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f,%.1f", x, y);
  return text;
}

// Runs of points a minute apart each make a line; a lone point is a dot (a round cap on nothing).
std::string PathOf(const std::vector<TrendRing::Point>& points, double first_minute, float low, float high) {
  const double span = (TrendRing::kMinutes - 1) * 60.0;
  const double range = high > low ? static_cast<double>(high) - low : 0;
  std::string path;
  for (std::size_t index = 0; index < points.size(); ++index) {
    const TrendRing::Point& point = points[index];
    const double x = std::clamp((point.seconds - first_minute) / span, 0.0, 1.0) * kWidth;
    // SVG's y grows downward, so the highest value gets the smallest y. With low 10 and high 30,
    // the value 30 lies at 3, 20 at 20 and 10 at 37. When the values do not differ there is no
    // range to divide by, and the line runs through the middle.
    const double y = range > 0 ? kMargin + (high - point.value) / range * (kHeight - 2 * kMargin) : kHeight / 2;
    // Exactly 60 seconds still joins two points. Points at 0, 60 and 180 give M, L and M, and the
    // third, with no neighbour, gets h0 to become a dot.
    const bool starts = index == 0 || point.seconds - points[index - 1].seconds > 60;
    const bool alone = starts && (index + 1 == points.size() || points[index + 1].seconds - point.seconds > 60);
    path += (starts ? "M" : "L") + Coordinate(x, y) + (alone ? "h0" : "");
  }
  return path;
}

}  // namespace

std::string ReadingText(float value) {
  if (std::isnan(value)) return "NaN";
  char text[32];
  return std::string(text, WriteShortest(text, text + sizeof text, value));
}

void AppendTrendChart(std::string& out, const std::vector<TrendRing::Point>& points, double now,
                      const std::string& what) {
  if (points.empty()) {
    out += "<span class=\"none\">no round in the last hour</span>";
    return;
  }
  // The early return above guarantees a first and a last point here and below.
  float low = points.front().value;
  float high = low;
  for (const TrendRing::Point& point : points) {
    low = std::min(low, point.value);
    high = std::max(high, point.value);
  }
  // The axis ends at the start of the current minute: for now = 7230 that is 7200, and a point at
  // 7200 lands on the right edge, x = 240.
  const double first_minute = (std::floor(now / 60) - (TrendRing::kMinutes - 1)) * 60;
  out += "<svg class=\"trend\" viewBox=\"0 0 240 40\" width=\"240\" height=\"40\" role=\"img\" aria-label=\"";
  AppendHtmlText(out, what + ", the last hour");
  out += "\"><path d=\"" + PathOf(points, first_minute, low, high) + "\"/></svg>";
  out += "<span class=\"figures\">min " + ReadingText(low) + " · max " + ReadingText(high) + " · last " +
         ReadingText(points.back().value) + "</span>";
}

}  // namespace qiraoid
