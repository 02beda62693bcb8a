/*
 * Turns each agent change into one output line, dropped once the device is past its goal.
 */
#include "runner/run/agent_printer.h"

#include "runner/lines/agent_event_line.h"

namespace qiraoid {

void AgentPrinter::OnAgentChange(const AgentChange& change) {
  if (progress_.Counting(change.device)) out_.Write(AgentEventLine(change, std::chrono::system_clock::now()));
}

}  // namespace qiraoid
