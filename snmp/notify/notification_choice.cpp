#include "snmp/notify/notification_choice.h"

#include <algorithm>
#include <iterator>

namespace qiraoid {

namespace {

// A v2c or SNMPv3 trap or inform, or an SNMPv1 trap (RFC 1157), which many cabinets' firmware
// sends by default.
bool IsNotification(const netsnmp_pdu& pdu) {
  if (pdu.version == SNMP_VERSION_1) return pdu.command == SNMP_MSG_TRAP;
  return (pdu.version == SNMP_VERSION_2c || pdu.version == SNMP_VERSION_3) &&
         (pdu.command == SNMP_MSG_TRAP2 || pdu.command == SNMP_MSG_INFORM);
}

bool Below(const oid* name, size_t length, const std::vector<oid>& root) {
  return name != nullptr && length >= root.size() && std::equal(root.begin(), root.end(), name);
}

// Whether a binding's name, or an OID it carries, lies in the device's table.
bool NamesTable(const netsnmp_pdu& pdu, const std::vector<oid>& root) {
  for (const netsnmp_variable_list* binding = pdu.variables; binding != nullptr; binding = binding->next_variable) {
    if (Below(binding->name, binding->name_length, root)) return true;
    if (binding->type == ASN_OBJECT_ID && Below(binding->val.objid, binding->val_len / sizeof(oid), root)) {
      return true;
    }
  }
  return false;
}

}  // namespace

long MessageVersion(const u_char* datagram, std::size_t length) {
  size_t remaining = length;
  u_char type = 0;
  // The library's parsers take a writable buffer but only read it.
  u_char* field =
      asn_parse_sequence(const_cast<u_char*>(datagram), &remaining, &type, ASN_SEQUENCE | ASN_CONSTRUCTOR, "message");
  long version = -1;
  if (field == nullptr || asn_parse_int(field, &remaining, &type, &version, sizeof version) == nullptr) return -1;
  return version;
}

bool FromAgentHost(const ListeningDevice& device, const std::string& sender) {
  return std::count(device.agent_host.begin(), device.agent_host.end(), sender) > 0;
}

NotificationChoice Choose(const netsnmp_pdu& pdu, const std::vector<const ListeningDevice*>& devices,
                          const std::string& sender) {
  NotificationChoice choice;
  if (!IsNotification(pdu)) {
    choice.dropped = NotificationDrop::kGarbage;
    choice.concerned = devices;
    return choice;
  }
  std::vector<const ListeningDevice*> of_host, taking;
  for (const ListeningDevice* device : devices) {
    if (!FromAgentHost(*device, sender)) continue;
    of_host.push_back(device);
    if (device->poller->Takes(pdu)) taking.push_back(device);
  }
  if (taking.empty()) {
    choice.dropped = of_host.empty() ? NotificationDrop::kUnknownSender : NotificationDrop::kWrongCredentials;
    choice.concerned = of_host.empty() ? devices : of_host;
    return choice;
  }
  choice.acknowledge = pdu.command == SNMP_MSG_INFORM;
  // Naming a device's table starts that device's pass only; naming none, every device taking it.
  std::copy_if(taking.begin(), taking.end(), std::back_inserter(choice.notified),
               [&pdu](const ListeningDevice* device) { return NamesTable(pdu, device->table_root); });
  if (choice.notified.empty()) choice.notified = taking;
  return choice;
}

}  // namespace qiraoid
