// What a notification listener makes of a datagram: the message version it peeks at before the
// library reads it, and, for a message the library read from a sender, whether it is a notification,
// which devices take it and which of them it starts a pass of, or why it is dropped and at whom.
// Pure decisions over the devices given, which the listener holds (their leaving waits) around Choose.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

#include "snmp/notify/notification_listener.h"
#include "snmp/poll/driver_figures.h"

namespace qiraoid {

// The message version the datagram says (SNMP_VERSION_1, _2c or _3); -1 when it says none.
long MessageVersion(const u_char* datagram, std::size_t length);

// Whether the sender is one of the device's agent host's addresses.
bool FromAgentHost(const ListeningDevice& device, const std::string& sender);

struct NotificationChoice {
  std::optional<NotificationDrop> dropped;  // no device takes it, and why
  std::vector<const ListeningDevice*> concerned;  // where such a drop is counted
  bool acknowledge = false;  // an inform a device takes
  std::vector<const ListeningDevice*> notified;  // whose pass it starts
};

// `devices`: every device at the listening address, in their order; `sender`: the datagram's source.
NotificationChoice Choose(const netsnmp_pdu& pdu, const std::vector<const ListeningDevice*>& devices,
                          const std::string& sender);

}  // namespace qiraoid
