// The ways an agent is absent on loopback, which a device must tell apart: a port that takes
// datagrams and never answers (BlackHole: the kernel says nothing), a port nothing listens at
// (ClosedUdpPort: the kernel answers with ICMP port unreachable; ClosedTcpPort: the connection is
// refused), and a TCP port whose handshakes go unanswered (UnansweredTcpPort). Header-only, for
// any test.
#pragma once

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace absent_agent {

// A UDP socket on a free loopback port of the family; closed by the caller.
inline int BoundSocket(int family, uint16_t* port) {
  const int bound = ::socket(family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_storage address{};
  socklen_t size = 0;
  if (family == AF_INET6) {
    auto& ipv6 = reinterpret_cast<sockaddr_in6&>(address);
    ipv6.sin6_family = AF_INET6;
    ipv6.sin6_addr = in6addr_loopback;
    size = sizeof ipv6;
  } else {
    auto& ipv4 = reinterpret_cast<sockaddr_in&>(address);
    ipv4.sin_family = AF_INET;
    ipv4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    size = sizeof ipv4;
  }
  ::bind(bound, reinterpret_cast<sockaddr*>(&address), size);
  ::getsockname(bound, reinterpret_cast<sockaddr*>(&address), &size);
  *port = ntohs(family == AF_INET6 ? reinterpret_cast<sockaddr_in6&>(address).sin6_port
                                   : reinterpret_cast<sockaddr_in&>(address).sin_port);
  return bound;
}

// "udp:127.0.0.1:PORT" or "udp6:[::1]:PORT", as Net-SNMP takes an agent's address.
inline std::string LoopbackAddress(int family, uint16_t port) {
  return (family == AF_INET6 ? "udp6:[::1]:" : "udp:127.0.0.1:") + std::to_string(port);
}

// A free loopback UDP port of the family, found by binding a socket and closed again.
inline uint16_t ClosedUdpPort(int family = AF_INET) {
  uint16_t port = 0;
  ::close(BoundSocket(family, &port));
  return port;
}

// A free loopback TCP port, where a connection is refused: bound once and closed again.
inline uint16_t ClosedTcpPort() {
  const int bound = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  ::bind(bound, reinterpret_cast<sockaddr*>(&address), size);
  ::getsockname(bound, reinterpret_cast<sockaddr*>(&address), &size);
  ::close(bound);
  return ntohs(address.sin_port);
}

// A loopback TCP port whose handshakes go unanswered, as behind a firewall that drops them: its
// listener never accepts, and one connection fills its queue, so the kernel drops every further
// handshake without a word and the client's connect waits out its retries. Close() ends that: a
// retried handshake is then refused.
class UnansweredTcpPort {
 public:
  UnansweredTcpPort() : listener_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ::bind(listener_, reinterpret_cast<sockaddr*>(&address), size);
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
    port_ = ntohs(address.sin_port);
    ::listen(listener_, 0);  // room for one connection, which filler_ takes
    ::connect(filler_, reinterpret_cast<sockaddr*>(&address), size);
  }
  ~UnansweredTcpPort() { Close(); }
  UnansweredTcpPort(const UnansweredTcpPort&) = delete;
  UnansweredTcpPort& operator=(const UnansweredTcpPort&) = delete;

  std::string address() const { return "tcp:127.0.0.1:" + std::to_string(port_); }
  // Whether a connection to the port is waiting for its handshake (SYN_SENT in the kernel's table).
  bool HandshakeWaiting() const {
    char remote[16];
    std::snprintf(remote, sizeof remote, "0100007F:%04X", port_);
    std::ifstream table("/proc/net/tcp");
    std::string line;
    while (std::getline(table, line)) {
      std::istringstream fields(line);
      std::string slot, local, peer, state;
      if (fields >> slot >> local >> peer >> state && peer == remote && state == "02") return true;
    }
    return false;
  }
  void Close() {
    if (listener_ < 0) return;
    ::close(filler_);
    ::close(listener_);
    listener_ = -1;
  }

 private:
  int listener_;
  int filler_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  uint16_t port_ = 0;
};

// A loopback UDP port that takes datagrams and never answers.
class BlackHole {
 public:
  BlackHole() : socket_(BoundSocket(AF_INET, &port_)) {}
  ~BlackHole() { ::close(socket_); }
  BlackHole(const BlackHole&) = delete;
  BlackHole& operator=(const BlackHole&) = delete;

  std::string address() const { return LoopbackAddress(AF_INET, port_); }
  void AwaitDatagram() const {
    pollfd waited{socket_, POLLIN, 0};
    ::poll(&waited, 1, -1);
  }

 private:
  uint16_t port_ = 0;
  int socket_;
};

}  // namespace absent_agent
