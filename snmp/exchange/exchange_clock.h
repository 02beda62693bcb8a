// ExchangeClock: every reading of time and every wait an exchange takes, behind one seam, so that
// a session's retransmissions are tested on a fake clock against a real socket. A poller's clock
// is one (PollClock), and the sessions it opens run on it. Used by the session's thread.
#pragma once

#include <poll.h>

#include <chrono>

namespace qiraoid {

class ExchangeClock {
 public:
  using Steady = std::chrono::steady_clock;

  virtual ~ExchangeClock() = default;
  // Monotonic time.
  virtual Steady::time_point Now() = 0;
  // poll(2) on the descriptors until one is ready or this clock reaches `deadline`; what poll
  // returns, errno set as it sets it.
  virtual int WaitUntil(pollfd* descriptors, nfds_t count, Steady::time_point deadline) = 0;
};

// WaitUntil for a clock that is the machine's monotonic clock.
int PollUntil(pollfd* descriptors, nfds_t count, ExchangeClock::Steady::time_point deadline);

}  // namespace qiraoid
