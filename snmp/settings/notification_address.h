// Where a device listens for its agent's notifications (appSetting notification_listen): UDP on
// an IP address, in the agent address syntax with every part given: udp:A.B.C.D:PORT,
// udp:[IPv6]:PORT or udp6:[IPv6]:PORT. Host names are not taken: a listener binds an address.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <sys/socket.h>

namespace qiraoid {

struct NotificationAddress {
  std::string text;  // as the setting gave it; the listeners' key and the lines' name for it
  std::string transport;  // what Net-SNMP opens: "udp:..." for IPv4, "udp6:[...]:..." for IPv6
  sockaddr_storage socket_address{};
  socklen_t socket_address_length = 0;
};

// The address, or nothing when the text is not one.
std::optional<NotificationAddress> ReadNotificationAddress(std::string_view text);

}  // namespace qiraoid
