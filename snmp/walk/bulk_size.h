// BulkSize: how one agent is asked in the bulk shape from pass to pass. It keeps the size the path
// answers (shrunk by a walk that met silence), tries the next larger size once a rest is over, and
// asks one binding per request for a rest after the agent refused the bulk shape. The rest is
// 1 minute, doubling with each pass that shrank, failed a try or refused in a row, up to an hour;
// a complete pass at the configured size ends the row. Used by the sampling thread only.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "snmp/exchange/agent_exchange.h"

namespace qiraoid {

class BulkSize {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::seconds kFirstRest = std::chrono::minutes(1);
  static constexpr std::chrono::seconds kLongestRest = std::chrono::hours(1);

  struct Plan {
    RequestShape shape;
    long known_size;  // a try of a larger size: the size the path answers; 0 otherwise
  };

  // The pass's shape for `configured` repetitions (0: one binding per request).
  Plan Begin(long configured, Clock::time_point now);
  // The walk's silence shrank the size: the line to log when it falls below the size kept so far
  // (a failed try is not news), without the agent's name.
  std::optional<std::string> Shrank(long from, long to);
  // The agent refused the bulk shape: how long to ask one binding per request.
  std::chrono::seconds Refused(Clock::time_point now);
  // The pass ended, `complete` or not: the line to log when a try brought the configured size
  // back, without the agent's name.
  std::optional<std::string> End(bool complete, Clock::time_point now);
  // The size the next pass starts from when no try is due, 0 for one binding per request.
  long Current(Clock::time_point now) const;

 private:
  void Rest(Clock::time_point now);

  long configured_ = 0;
  long kept_ = 0;  // the size the path answers, below the configured one; 0: the configured one
  bool refused_ = false;
  Clock::time_point again_at_;  // when the rest ends
  std::chrono::seconds rest_{0};  // the last rest; 0 after a complete pass at the configured size
  // The pass under way.
  Plan plan_{kOneBindingShape, 0};
  bool shrank_ = false;
  bool refused_in_pass_ = false;
};

}  // namespace qiraoid
