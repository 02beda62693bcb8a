// The last hour of some of a device's columns, one point a minute: the last value received in that
// minute. Sixty minute stamps and sixty floats per column, whatever the run's length; a minute
// without a round has no point. Not safe to share: its owner's lock guards it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "device/snmp_qiraoid_data.h"

namespace qiraoid {

class TrendRing {
 public:
  static constexpr std::size_t kMinutes = 60;

  struct Point {
    double seconds = 0;  // the minute's start, since the epoch
    float value = 0;
  };

  // The columns (1-kQiraoidColumns) kept from now on; a column kept before keeps its points.
  void Follow(const std::vector<int>& columns);
  const std::vector<int>& columns() const { return columns_; }

  // A round's values (column n at n - 1) received at `seconds`; a time before the newest point's
  // minute (a clock set back) is taken as that minute.
  void Record(double seconds, const std::array<float, kQiraoidColumns>& values);

  // The points of columns()[index] in the hour that ends with the minute of `now`, oldest first.
  std::vector<Point> Points(std::size_t index, double now) const;

 private:
  std::vector<int> columns_;
  std::vector<uint32_t> minutes_;  // per slot, minutes since the epoch; 0 for an empty slot
  std::vector<float> values_;  // slot by slot, a value per column; NaN where a column had none
  std::size_t newest_ = 0;
};

}  // namespace qiraoid
