/*
 * Parses the address a listener binds into a socket address and the transport text Net-SNMP opens.
 * Split cuts the text into transport, host and port, Port checks the number, and
 * ReadNotificationAddress leaves the host to inet_pton, so no name is looked up.
 */
#include "snmp/settings/notification_address.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <charconv>
#include <cstring>

namespace qiraoid {

namespace {

struct Parts {
  bool ipv6_transport;
  // Both views point into the caller's text and live no longer than it does.
  std::string_view host;  // without brackets
  bool bracketed;
  std::string_view port;
};

std::optional<Parts> Split(std::string_view text) {
  Parts parts{};
  if (text.substr(0, 5) == "udp6:") {
    parts.ipv6_transport = true;
    text.remove_prefix(5);
  } else if (text.substr(0, 4) == "udp:") {
    text.remove_prefix(4);
  } else {
    return std::nullopt;
  }
  // The last colon starts the port, since an IPv6 host has colons of its own: "udp:[::1]:162"
  // gives host "::1" and port "162".
  const std::size_t colon = text.rfind(':');
  if (colon == std::string_view::npos) return std::nullopt;
  parts.port = text.substr(colon + 1);
  std::string_view host = text.substr(0, colon);
  parts.bracketed = host.size() >= 2 && host.front() == '[' && host.back() == ']';
  if (parts.bracketed) host = host.substr(1, host.size() - 2);
  parts.host = host;
  return parts;
}

// Returns the port in network byte order. Comparing stop with end refuses trailing characters, as
// in "162x", and 0 is refused because a listener needs a definite port.
std::optional<in_port_t> Port(std::string_view text) {
  unsigned value = 0;
  const auto end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (text.empty() || text.size() > 5 || error != std::errc() || stop != end || value < 1 || value > 65535) {
    return std::nullopt;
  }
  return htons(static_cast<in_port_t>(value));
}

}  // namespace

std::optional<NotificationAddress> ReadNotificationAddress(std::string_view text) {
  const std::optional<Parts> parts = Split(text);
  if (!parts) return std::nullopt;
  const std::optional<in_port_t> port = Port(parts->port);
  if (!port) return std::nullopt;
  NotificationAddress address;
  address.text = std::string(text);
  // inet_pton needs a terminated string, which a view into the middle of the text is not.
  const std::string host(parts->host);
  if (parts->bracketed) {
    sockaddr_in6 ipv6{};
    ipv6.sin6_family = AF_INET6;
    ipv6.sin6_port = *port;
    if (inet_pton(AF_INET6, host.c_str(), &ipv6.sin6_addr) != 1) return std::nullopt;
    std::memcpy(&address.socket_address, &ipv6, sizeof ipv6);
    address.socket_address_length = sizeof ipv6;
    address.transport = "udp6:[" + host + "]:" + std::string(parts->port);
    return address;
  }
  // Brackets, not the prefix, choose IPv6 above, so only a host without brackets gets here, and
  // udp6 does not go with one.
  if (parts->ipv6_transport) return std::nullopt;
  sockaddr_in ipv4{};
  ipv4.sin_family = AF_INET;
  ipv4.sin_port = *port;
  if (inet_pton(AF_INET, host.c_str(), &ipv4.sin_addr) != 1) return std::nullopt;
  std::memcpy(&address.socket_address, &ipv4, sizeof ipv4);
  address.socket_address_length = sizeof ipv4;
  address.transport = "udp:" + host + ":" + std::string(parts->port);
  return address;
}

}  // namespace qiraoid
