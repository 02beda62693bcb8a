// TcpRelay: stands between SNMP managers and one agent's TCP port on loopback and records the
// messages each connection carries towards the agent, so a test sees how often a request went.
// Each manager's connection gets its own connection to the agent, opened at once: a frozen agent
// still takes it into its backlog. Thread-safe: the relay runs on its own thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// The length of the whole SNMP message (its BER header and contents) at the start of `bytes`; 0
// while it is cut short.
size_t SnmpMessageLength(const std::string& bytes);

class TcpRelay {
 public:
  // A message as the relay saw it: the request id of a v1/v2c message, or the msgID of an
  // SNMPv3 one, which Net-SNMP gives each request it sends; -1 when neither could be read.
  using MessageIds = std::vector<long>;

  // Relays to tcp:127.0.0.1:agent_port; throws std::system_error if its socket cannot be set up.
  explicit TcpRelay(uint16_t agent_port);
  ~TcpRelay();  // closes every connection and joins promptly
  TcpRelay(const TcpRelay&) = delete;
  TcpRelay& operator=(const TcpRelay&) = delete;

  std::string address() const;  // "tcp:127.0.0.1:PORT"
  // The messages each connection carried towards the agent so far, in the order they were opened.
  std::vector<MessageIds> Connections() const;

 private:
  struct Link {
    int manager = -1;
    int agent = -1;
    std::string unframed;  // what the manager sent past the last whole message
  };

  void Serve();
  void Accept();
  // Moves what one side sent to the other; false once either side has closed.
  bool Forward(Link& link, size_t index, bool from_manager);
  void Record(size_t index, std::string& unframed);

  int listening_ = -1;
  int wake_read_ = -1;
  int wake_write_ = -1;
  uint16_t agent_port_;
  uint16_t port_ = 0;
  std::vector<Link> links_;  // the relay thread's
  mutable std::mutex mutex_;
  std::vector<MessageIds> connections_;
  std::thread thread_;
};
