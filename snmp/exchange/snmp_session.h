// SnmpSession: one Net-SNMP session of the single-session API (safe with one session per
// thread), open for the life of the object: the AgentExchange of a real agent. An exchange keeps one
// request outstanding and sends it again (same request id) as its RetransmissionSchedule says; it
// is settled by our answer, by a refusal, by the kernel's word that nothing listens at the agent's
// address, by silence through the whole budget, or by the stop descriptor, and never waits without
// a deadline; it reads the time and waits by its ExchangeClock. Over TCP a connection silent
// through the budget, or closed by the agent, is closed and opened again for the next exchange.
// For SNMPv3 the agent's engine is discovered by an exchange of the same kind, and kept in the
// device's AgentLink for the next passes with the agent's boots and time; the device's keys and
// its agent's clock are put into the library's shared tables before each call that may build or
// read a message (own_security_state.h). The lock SNMPv3 devices share is held around the
// library's calls only, never while waiting.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>
#include <net-snmp/library/large_fd_set.h>

#include "snmp/exchange/agent_exchange.h"
#include "snmp/exchange/agent_link.h"
#include "snmp/exchange/exchange_clock.h"
#include "snmp/exchange/refusal_watch.h"
#include "snmp/exchange/retransmission_timer.h"
#include "snmp/library/net_snmp_library.h"
#include "snmp/library/own_security_state.h"

namespace qiraoid {

class SnmpSession final : public AgentExchange {
 public:
  // Opens a session from the template, without any traffic (a TCP one connects); check is_open().
  // The template's error fields tell why not (OpenFailure). The template's strings, `link` and
  // `clock` outlive the session; a readable `stop_fd` stops its exchanges.
  SnmpSession(netsnmp_session& settings, const RetransmissionRule& rule, AgentLink& link, ExchangeClock& clock,
              int stop_fd);
  ~SnmpSession() override;
  SnmpSession(const SnmpSession&) = delete;
  SnmpSession& operator=(const SnmpSession&) = delete;

  bool is_open() const { return handle_ != nullptr; }
  // An SNMPv3 session whose agent's engine is not known yet discovers it first.
  Result GetBulk(const oid* name, size_t name_length, RequestShape shape) override;

 private:
  struct Pending {
    long request_id = 0;  // the callbacks of any other request are ignored
    bool probe = false;  // an engine discovery, which a Report answers
    std::optional<Outcome> outcome;  // set once the request is settled
    PduPtr response;
    std::string failure;
    int report = 0;  // the SNMPv3 Report's kind, when one refused the request
    int resent = 0;
  };
  static int OnResponse(int operation, netsnmp_session* session, int request_id, netsnmp_pdu* pdu, void* magic);
  static bool IsOurAnswer(const netsnmp_session& session, const netsnmp_pdu& pdu);
  static netsnmp_pdu* TakeAnswer(netsnmp_pdu* pdu);

  bool Open(netsnmp_session* failed);
  bool PeerClosed() const;
  bool Reconnect(Result* failure);
  Result Discover();
  void ForgetEngine();
  void InstallOwnSecurityState() REQUIRES(security_state_mutex);
  void LearnAgentClock() REQUIRES(security_state_mutex);
  Result Send(netsnmp_pdu* request, bool probe);
  Outcome WaitForOutcome(RetransmissionClock::time_point first_send);
  // What the wait for an outcome comes to, one handler each: the outcome, or nothing to wait on.
  Outcome SettledByLibrary();
  Outcome Silent();
  std::optional<Outcome> Retransmit(RetransmissionSchedule* schedule, RetransmissionClock::time_point now);
  std::optional<Outcome> WaitUntil(RetransmissionClock::time_point deadline);
  Outcome WaitFailed(int error);
  Outcome Stopped();
  std::optional<Outcome> AfterWake();
  void Receive();
  void SendAgain();
  bool Refused();
  bool HoldsRequest();
  void Abandon();

  void* handle_;
  netsnmp_session opening_;  // what the session was opened from, to open it again over TCP
  bool stream_ = false;  // TCP: a request is sent once
  bool reconnect_ = false;  // TCP: after a silence through the budget or the agent's close
  bool shares_security_state_;  // SNMPv3
  LocalizedUser user_;  // SNMPv3: for the agent's engine, once known
  RetransmissionRule rule_;
  AgentLink& link_;
  ExchangeClock& clock_;
  const int stop_fd_;
  Pending pending_;  // lives as long as the session: closing it may still call back
  RefusalWatch refusals_;  // on the session's socket
  std::string undecodable_;  // why the library could not decode a datagram of this exchange
  netsnmp_large_fd_set readable_;  // reused by every exchange
};

// Why a session could not be opened from `settings`, in an operator's words: a stream transport
// connects at the open, and a closed port is told as a datagram's refusal is.
std::string OpenFailure(const netsnmp_session& settings);

}  // namespace qiraoid
