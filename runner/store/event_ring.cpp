/*
 * Grows a vector to kEvents, then overwrites in place at next_, which stays 0 until the vector is
 * full.
 */
#include "runner/store/event_ring.h"

namespace qiraoid {

void EventRing::Add(DeviceEvent event) {
  if (events_.size() < kEvents) {
    if (events_.empty()) events_.reserve(kEvents);
    events_.push_back(std::move(event));
    return;
  }
  events_[next_] = std::move(event);
  next_ = (next_ + 1) % kEvents;
}

std::shared_ptr<const std::string> EventRing::Cause(const std::string& text) const {
  for (const DeviceEvent& event : events_) {
    if (event.cause && *event.cause == text) return event.cause;
  }
  return std::make_shared<const std::string>(text);
}

std::vector<DeviceEvent> EventRing::NewestFirst() const {
  std::vector<DeviceEvent> events;
  events.reserve(events_.size());
  for (std::size_t step = 1; step <= events_.size(); ++step) {
    // Three events with next_ 0 give indexes 2, 1, 0; a full ring with next_ 5 gives 4 to 0, then
    // 99 to 5.
    events.push_back(events_[(next_ + events_.size() - step) % events_.size()]);
  }
  return events;
}

}  // namespace qiraoid
