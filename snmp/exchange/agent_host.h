// The host of an agent address ("udp:192.0.2.10:161", "udp6:[2001:db8::1]:161", "cabinet-2") as
// the addresses a datagram from it carries: 4 bytes for IPv4, 16 for IPv6, an IPv4-mapped IPv6
// address taken as its IPv4 one, so that a listener on [::] knows an IPv4 agent.
#pragma once

#include <string>
#include <vector>

#include <sys/socket.h>

namespace qiraoid {

// The host's addresses, a host name resolved now; none when it cannot be.
std::vector<std::string> AgentHostAddresses(const std::string& agent);

// The address a datagram came from, as above; empty for a family other than IPv4 and IPv6.
std::string SenderAddress(const sockaddr* sender);

// The address as text ("192.0.2.10", "2001:db8::1"), for lines.
std::string AddressText(const std::string& address);

}  // namespace qiraoid
