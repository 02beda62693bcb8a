// A scriptable SNMP v2c agent for the faults a real snmpd will not produce: silence, error
// statuses, non-increasing names, empty binding lists, numeric types and exception values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tests/support/fake_agent_message.h"

// Decides the answer to each request; std::nullopt keeps the agent silent for that request.
// It runs on the agent's thread, one request at a time.
using FakeScript = std::function<std::optional<FakeAnswer>(const FakeRequest&)>;

// A UDP SNMP v2c responder on 127.0.0.1 with an ephemeral port or a given one, serving from its own thread
// until destroyed. Answers carry version 1 and, unless the script says otherwise, the request's
// request-id and community;
// datagrams that are not SNMP messages are dropped unrecorded.
class FakeAgent {
 public:
  // On `port`, or an ephemeral one when 0; throws std::system_error if the socket cannot be set up.
  explicit FakeAgent(FakeScript script, uint16_t port = 0);
  ~FakeAgent();  // stops and joins promptly
  FakeAgent(const FakeAgent&) = delete;
  FakeAgent& operator=(const FakeAgent&) = delete;

  std::string address() const;  // "udp:127.0.0.1:PORT", usable as a Net-SNMP peername
  uint16_t port() const { return port_; }
  std::vector<FakeRequest> requests() const;  // every request received, in order (thread-safe)
  size_t request_count() const;
  void ForgetRequests();  // so a long run's log does not count as the client's memory

 private:
  void Serve();
  // The encoded answer to one datagram, or nothing when it is dropped or the script keeps silent.
  std::optional<std::string> Handle(std::string_view datagram);

  FakeScript script_;
  int socket_ = -1;
  int wake_read_ = -1;
  int wake_write_ = -1;
  uint16_t port_ = 0;
  mutable std::mutex mutex_;
  std::vector<FakeRequest> requests_;
  std::thread thread_;
};
