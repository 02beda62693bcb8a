// AgentLink: what a device keeps of its agent from pass to pass, for the sessions it opens: the
// round trip, and for SNMPv3 the agent's engine and clock. Its sampling thread's only.
#pragma once

#include <string>

#include "snmp/exchange/retransmission_timer.h"
#include "snmp/library/own_security_state.h"

namespace qiraoid {

struct AgentLink {
  RoundTripEstimate round_trip;
  std::string engine_id;  // SNMPv3: the agent's engine, empty until discovered
  AgentClock clock;  // SNMPv3: the agent's boots and time, as this device learned them
};

}  // namespace qiraoid
