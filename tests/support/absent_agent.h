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

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>

namespace absent_agent {

// Throws std::system_error naming the call when a socket call failed, which would leave a test
// waiting on a port that is not what it says.
inline void CheckCall(int result, const char* call) {
  if (result < 0) throw std::system_error(errno, std::generic_category(), call);
}

// The family's loopback address at `port` in *address (0: any free port), and its size.
inline socklen_t Loopback(int family, uint16_t port, sockaddr_storage* address) {
  *address = {};
  if (family == AF_INET6) {
    auto& ipv6 = reinterpret_cast<sockaddr_in6&>(*address);
    ipv6.sin6_family = AF_INET6;
    ipv6.sin6_addr = in6addr_loopback;
    ipv6.sin6_port = htons(port);
    return sizeof ipv6;
  }
  auto& ipv4 = reinterpret_cast<sockaddr_in&>(*address);
  ipv4.sin_family = AF_INET;
  ipv4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ipv4.sin_port = htons(port);
  return sizeof ipv4;
}

// A socket of the type (UDP unless told) on a free loopback port of the family; closed by the
// caller.
inline int BoundSocket(int family, uint16_t* port, int type = SOCK_DGRAM) {
  const int bound = ::socket(family, type | SOCK_CLOEXEC, 0);
  sockaddr_storage address;
  socklen_t size = Loopback(family, 0, &address);
  CheckCall(::bind(bound, reinterpret_cast<sockaddr*>(&address), size), "bind");
  CheckCall(::getsockname(bound, reinterpret_cast<sockaddr*>(&address), &size), "getsockname");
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
  uint16_t port = 0;
  ::close(BoundSocket(AF_INET, &port, SOCK_STREAM));
  return port;
}

// A loopback TCP port whose handshakes go unanswered, as behind a firewall that drops them: its
// listener never accepts, and one connection fills its queue, so the kernel drops every further
// handshake without a word and the client's connect waits out its retries. Close() ends that: a
// retried handshake is then refused.
class UnansweredTcpPort {
 public:
  UnansweredTcpPort() : listener_(BoundSocket(AF_INET, &port_, SOCK_STREAM)) {
    CheckCall(::listen(listener_, 0), "listen");  // room for one connection, which filler_ takes
    sockaddr_storage address;
    const socklen_t size = Loopback(AF_INET, port_, &address);
    CheckCall(::connect(filler_, reinterpret_cast<sockaddr*>(&address), size), "connect");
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
  uint16_t port_ = 0;  // set as listener_ is made
  int listener_;
  int filler_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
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
