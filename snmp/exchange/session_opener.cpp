#include "snmp/exchange/session_opener.h"

#include "snmp/exchange/snmp_session.h"

namespace qiraoid {

std::unique_ptr<AgentExchange> NetSnmpOpener::Open(netsnmp_session& settings, const RetransmissionRule& rule,
                                                   AgentLink& link, ExchangeClock& clock, int stop_fd,
                                                   std::string* failure) {
  auto session = std::make_unique<SnmpSession>(settings, rule, link, clock, stop_fd);
  if (session->is_open()) return session;
  snmp_sess_perror("snmpbulkwalk", &settings);
  *failure = OpenFailure(settings);
  return nullptr;
}

}  // namespace qiraoid
