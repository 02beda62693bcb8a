// A device's last events as its page tells them, at most kEvents, the oldest dropped: compact
// entries (a kind, a time, a signal's number or a count) whose failing causes are shared between
// the events that tell the same text. Not safe to share: its owner's lock guards it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qiraoid {

enum class EventKind : uint8_t {
  kAlarmRaised,  // signal
  kAlarmCleared,  // signal
  kAgentFailing,  // cause
  kAgentAnswering,  // number: the seconds it had failed
  kBulkSize,  // number: the bindings a bulk request asks for now, before: before (0: one per request)
  kBulkGiveUp,  // number: the give-ups since the round before
  kNotified,  // number: the notifications that started a pass since the round before
  kAdded,  // by a reload
  kNewSettings,  // given by a reload
  kMadeAnew,  // by a reload, deleted and created again
};

struct DeviceEvent {
  uint32_t seconds = 0;  // since the epoch
  EventKind kind = EventKind::kAdded;
  uint16_t signal = 0;
  uint32_t number = 0;
  uint32_t before = 0;
  std::shared_ptr<const std::string> cause;
};

class EventRing {
 public:
  static constexpr std::size_t kEvents = 100;

  void Add(DeviceEvent event);
  // The text of a failing cause, shared with an event of the ring that tells the same.
  std::shared_ptr<const std::string> Cause(const std::string& text) const;
  std::vector<DeviceEvent> NewestFirst() const;

 private:
  std::vector<DeviceEvent> events_;  // oldest at next_ once full
  std::size_t next_ = 0;
};

}  // namespace qiraoid
