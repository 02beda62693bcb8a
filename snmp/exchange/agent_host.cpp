/*
 * Brings an agent's configured host and a datagram's sender to the same form, raw address bytes in
 * network order, so that they can be compared as plain strings. Transport and port are stripped,
 * the host is resolved, and each result passes through SenderAddress.
 */
#include "snmp/exchange/agent_host.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <strings.h>

#include <array>
#include <string_view>

namespace qiraoid {

namespace {

constexpr std::array<std::string_view, 4> kTransports = {"udp", "tcp", "udp6", "tcp6"};

std::string_view WithoutTransport(std::string_view agent) {
  const std::size_t colon = agent.find(':');
  if (colon == std::string_view::npos) return agent;
  for (const std::string_view transport : kTransports) {
    // Equal lengths are checked first, which keeps the comparison inside both views.
    // "cabinet-2:161" matches no transport and stays whole.
    if (colon == transport.size() && strncasecmp(agent.data(), transport.data(), colon) == 0) {
      return agent.substr(colon + 1);
    }
  }
  return agent;
}

std::string HostOf(std::string_view agent) {
  const std::string_view rest = WithoutTransport(agent);
  // Brackets shield the colons of an IPv6 address: "[2001:db8::1]:161" gives "2001:db8::1".
  // Without a closing bracket the rest is taken.
  if (!rest.empty() && rest.front() == '[') {
    const std::size_t end = rest.find(']');
    return std::string(rest.substr(1, end == std::string_view::npos ? std::string_view::npos : end - 1));
  }
  return std::string(rest.substr(0, rest.find(':')));
}

std::string Bytes(const void* data, std::size_t size) { return std::string(static_cast<const char*>(data), size); }

}  // namespace

std::string SenderAddress(const sockaddr* sender) {
  if (sender->sa_family == AF_INET) {
    return Bytes(&reinterpret_cast<const sockaddr_in*>(sender)->sin_addr, 4);
  }
  if (sender->sa_family != AF_INET6) return "";
  const in6_addr& ipv6 = reinterpret_cast<const sockaddr_in6*>(sender)->sin6_addr;
  if (IN6_IS_ADDR_V4MAPPED(&ipv6)) return Bytes(ipv6.s6_addr + 12, 4);
  return Bytes(ipv6.s6_addr, 16);
}

std::vector<std::string> AgentHostAddresses(const std::string& agent) {
  std::vector<std::string> addresses;
  const std::string host = HostOf(agent);
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  // Without a socket type getaddrinfo would list an address once for each type.
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* found = nullptr;
  if (host.empty() || getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0) return addresses;
  for (const addrinfo* each = found; each != nullptr; each = each->ai_next) {
    std::string address = SenderAddress(each->ai_addr);
    if (!address.empty()) addresses.push_back(std::move(address));
  }
  freeaddrinfo(found);
  return addresses;
}

// The size alone tells the family, so the address must hold 4 or 16 bytes.
std::string AddressText(const std::string& address) {
  char text[INET6_ADDRSTRLEN] = "";
  inet_ntop(address.size() == 4 ? AF_INET : AF_INET6, address.data(), text, sizeof text);
  return text;
}

}  // namespace qiraoid
