// A device's compact row on the status page: its id linked to its page (marked while alarms are
// active), every configured label, agent, state, since how long, the last round's age, the last
// pass's seconds and retransmissions, request shape and notifications, abbreviated to one line
// at a desktop's width. Addresses, times and figures never wrap; end tags HTML leaves optional
// are left out, for a thousand rows' bytes.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "runner/store/device_metrics.h"

namespace qiraoid {

// Every label name the devices carry, in the order first met.
std::vector<std::string> LabelNames(const std::vector<DeviceMetrics>& devices);

// The style of the tables of class "fleet" with these label columns: what does not wrap, the
// figures aligned right, and each cell's label on a narrow screen (`narrow` true: inside its @media).
void AppendFleetStyle(std::string& out, const std::vector<std::string>& labels, bool narrow);
std::size_t FleetColumns(const std::vector<std::string>& labels);
void AppendFleetHead(std::string& out, const std::vector<std::string>& labels);
void AppendFleetRow(std::string& out, const DeviceMetrics& device, std::size_t alarms,
                    const std::vector<std::string>& labels, double now);

}  // namespace qiraoid
