// Which devices the status page shows and how it orders them, as its query names them so that a
// view can be bookmarked: `state=alarm|failing|waiting|answering` (repeated: any of them),
// `label.NAME=VALUE` (repeated for one name: any of its values; several names: each), and
// `group=NAME`, the rows grouped by that label's value.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "runner/store/device_metrics.h"

namespace qiraoid {

// What a device is in, as the summary counts it; one device can be in several.
enum class DeviceState { kAlarm, kFailing, kWaiting, kAnswering };

struct LabelFilter {
  std::string name;
  std::vector<std::string> values;  // any of them; "" also matches a device without the label
};

struct StatusView {
  std::vector<DeviceState> states;  // any of them; none: every device
  std::vector<LabelFilter> labels;  // each of them
  std::string group;  // a label's name; "": the configuration's order
};

struct ViewOrProblem {
  std::optional<StatusView> view;
  std::string problem;  // without a view: what is wrong with the query, in a sentence
};

using DecodedPairs = std::vector<std::pair<std::string, std::string>>;

// The view the query's decoded pairs name, or the problem: a parameter or state the page does not
// know (with the nearest one it does), `group` given twice, or an empty label name.
ViewOrProblem StatusViewOf(const DecodedPairs& pairs);

// "state=failing&label.site=north", percent-encoded, to link the view; "" for every device ungrouped.
std::string ViewQuery(const StatusView& view);
// "failing, site=north": what the view keeps, for a person; "" for every device.
std::string ViewText(const StatusView& view);

// The state's name in a query ("alarm").
const char* StateName(DeviceState state);
bool IsIn(const DeviceMetrics& device, std::size_t active_alarms, DeviceState state);
bool Shows(const StatusView& view, const DeviceMetrics& device, std::size_t active_alarms);

// The value of the device's label of that name; nothing without one.
const std::string* LabelOf(const DeviceLabels& labels, const std::string& name);

}  // namespace qiraoid
