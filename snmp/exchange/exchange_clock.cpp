#include "snmp/exchange/exchange_clock.h"

#include <algorithm>

namespace qiraoid {

int PollUntil(pollfd* descriptors, nfds_t count, ExchangeClock::Steady::time_point deadline) {
  // Rounded up: a wait that ends a little early would only come back to wait the rest.
  const auto wait = std::chrono::ceil<std::chrono::milliseconds>(deadline - ExchangeClock::Steady::now());
  return poll(descriptors, count, static_cast<int>(std::max<std::chrono::milliseconds::rep>(wait.count(), 0)));
}

}  // namespace qiraoid
