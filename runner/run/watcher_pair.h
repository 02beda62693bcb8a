// Two driver watchers told the same change, first the one, then the other.
// Threads: called on a device's sampling thread under its driver book's lock, several devices at
// once; the pair holds no state of its own, so each of the two must be safe to call that way.
#pragma once

#include "snmp/poll/driver_figures.h"

namespace qiraoid {

class WatcherPair : public DriverWatcher {
 public:
  WatcherPair(DriverWatcher& first, DriverWatcher& second) : first_(first), second_(second) {}

  void OnAgentChange(const AgentChange& change) override {
    first_.OnAgentChange(change);
    second_.OnAgentChange(change);
  }

 private:
  DriverWatcher& first_;
  DriverWatcher& second_;
};

}  // namespace qiraoid
