// PollClock: every reading of time and every pause a poller takes, behind one seam, so that its
// tests run on a fake clock without waiting; it is the exchange clock of the sessions the poller
// opens too. Now and CalendarSecond may be called from any thread; Pause and WaitUntil from the
// sampling thread only.
#pragma once

#include <chrono>
#include <ctime>

#include "snmp/exchange/exchange_clock.h"
#include "snmp/poll/sampling_stop.h"

namespace qiraoid {

class PollClock : public ExchangeClock {
 public:
  // Now: monotonic time, for rests, pauses and how long a pass or a failure lasted.
  // The calendar's second, for the sampling time the record carries.
  virtual std::time_t CalendarSecond() = 0;
  // Pauses for `pause`, or until `stop` is raised (at once if it is already); true when raised.
  virtual bool Pause(std::chrono::milliseconds pause, SamplingStop& stop) = 0;
};

// The machine's clocks, and a pause that the stop ends at once. Stateless: one serves all pollers.
class RealPollClock final : public PollClock {
 public:
  Steady::time_point Now() override { return Steady::now(); }
  int WaitUntil(pollfd* descriptors, nfds_t count, Steady::time_point deadline) override {
    return PollUntil(descriptors, count, deadline);
  }
  std::time_t CalendarSecond() override { return std::time(nullptr); }
  bool Pause(std::chrono::milliseconds pause, SamplingStop& stop) override { return stop.WaitFor(pause); }
};

}  // namespace qiraoid
