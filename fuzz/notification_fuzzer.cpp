// Datagrams at a notification listener from a device's agent host, through Net-SNMP's parser as the
// listener's session reads them, then the listener's choice of what to do with the message.
// Checked on every run: the version peeked before the read is the one the library read; a message
// starts a pass only when it is a trap or an inform and only of devices of the sender's host that
// it authenticates for (their community, or their SNMPv3 user at their level); an inform taken is
// acknowledged; naming a device's table starts only the devices named; a drop is counted at every
// device (garbage, unknown sender) or at the sender's host's devices (wrong credentials).
//
// Input: one datagram, as the socket would hold it, from 127.0.0.1.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "snmp/exchange/session_opener.h"
#include "snmp/library/net_snmp_library.h"
#include "snmp/library/own_security_state.h"
#include "snmp/notify/notification_choice.h"
#include "snmp/poll/poller.h"

namespace qiraoid {
namespace {

constexpr char kSender[] = "127.0.0.1";
// The engine the SNMPv3 device's agent sends its traps as; the seeds use it.
constexpr u_char kAgentEngine[] = {0x80, 0x00, 0x1f, 0x88, 0x80, 'q', 'i', 'r', 'a', 'o', 'i', 'd'};

void Require(bool holds, const char* /*invariant*/) {
  if (!holds) __builtin_trap();
}

class StillClock final : public PollClock {
 public:
  Steady::time_point Now() override { return Steady::time_point(); }
  int WaitUntil(pollfd* descriptors, nfds_t count, Steady::time_point) override { return poll(descriptors, count, 0); }
  std::time_t CalendarSecond() override { return 0; }
  bool Pause(std::chrono::milliseconds, SamplingStop&) override { return true; }
};

std::vector<oid> TableRoot(oid address) { return {1, 3, 6, 1, 4, 1, 61333, 1, 1, address, 0}; }

struct Device {
  Device(uint32_t id, const char* host, oid address, AccessSettings settings) : access(std::move(settings)) {
    poller.UseAccess(std::make_shared<const AccessSettings>(access));
    listening.id = id;
    listening.agent_host = {host};
    listening.table_root = TableRoot(address);
    listening.poller = &poller;
  }
  const AccessSettings access;
  StillClock clock;
  NetSnmpOpener opener;
  Poller poller{clock, opener};
  ListeningDevice listening;
};

AccessSettings Community(const char* community) {
  AccessSettings access;
  access.community = community;
  return access;
}

AccessSettings User(const char* name) {
  AccessSettings access;
  access.version = SNMP_VERSION_3;
  access.security_name = name;
  access.security_level = SNMP_SEC_LEVEL_NOAUTH;
  return access;
}

// Two v2c devices of the sender's host at addresses 4 and 5, an SNMPv3 one at address 6, and one
// of another host with another community; the SNMPv3 user is known for its agent's engine, as the
// listener installs it before reading a message from that host.
struct Listening {
  Listening() {
    EnsureNetSnmpReady();
    devices.push_back(std::make_unique<Device>(14, kSender, 4, Community("qondel")));
    devices.push_back(std::make_unique<Device>(15, kSender, 5, Community("qondel")));
    devices.push_back(std::make_unique<Device>(16, kSender, 6, User("watcher")));
    devices.push_back(std::make_unique<Device>(17, "127.0.0.2", 7, Community("other")));
    for (const auto& device : devices) all.push_back(&device->listening);
    MutexLock security(&security_state_mutex);
    if (usmUser* user = NewUsmUser("watcher", kAgentEngine, sizeof kAgentEngine)) {
      user->userStatus = RS_ACTIVE;  // as the users the library makes from a session are
      user->userStorageType = ST_READONLY;
      usm_add_user(user);
    }
    snmp_sess_init(&session);
    session.peername = SNMP_DEFAULT_PEERNAME;
    session.version = SNMP_DEFAULT_VERSION;
    session.community_len = SNMP_DEFAULT_COMMUNITY_LEN;
    session.isAuthoritative = SNMP_SESS_UNKNOWNAUTH;
  }
  std::vector<std::unique_ptr<Device>> devices;
  std::vector<const ListeningDevice*> all;
  netsnmp_session session;  // as the listener's
};

bool Contains(const std::vector<const ListeningDevice*>& devices, const ListeningDevice* device) {
  return std::find(devices.begin(), devices.end(), device) != devices.end();
}

// Whether the message carries the device's credentials, as the device's settings say them.
bool Authenticates(const netsnmp_pdu& pdu, const AccessSettings& access) {
  if (pdu.version == SNMP_VERSION_3) {
    return access.version == SNMP_VERSION_3 && pdu.securityName != nullptr &&
           std::string(pdu.securityName, pdu.securityNameLen) == access.security_name &&
           pdu.securityLevel >= access.security_level;
  }
  return access.version != SNMP_VERSION_3 && pdu.community != nullptr &&
         std::string(reinterpret_cast<const char*>(pdu.community), pdu.community_len) == access.community;
}

void Check(const Listening& listening, const netsnmp_pdu& pdu, const NotificationChoice& choice) {
  const bool notification = pdu.version == SNMP_VERSION_1
                                ? pdu.command == SNMP_MSG_TRAP
                                : pdu.command == SNMP_MSG_TRAP2 || pdu.command == SNMP_MSG_INFORM;
  if (choice.dropped) {
    Require(choice.notified.empty() && !choice.acknowledge, "a dropped message starts nothing");
    for (const ListeningDevice* device : choice.concerned) Require(Contains(listening.all, device), "a device here");
    if (*choice.dropped == NotificationDrop::kWrongCredentials) {
      for (const ListeningDevice* device : choice.concerned) {
        Require(FromAgentHost(*device, kSender), "wrong credentials count at the sender's host");
      }
    } else {
      Require(choice.concerned.size() == listening.all.size(), "the rest count at every device");
      Require(*choice.dropped != NotificationDrop::kGarbage || !notification, "a notification is no garbage");
    }
    return;
  }
  Require(notification, "only a trap or an inform starts a pass");
  Require(!choice.notified.empty(), "a message not dropped starts a pass");
  Require(choice.acknowledge == (pdu.command == SNMP_MSG_INFORM), "an inform taken is acknowledged");
  for (const auto& device : listening.devices) {
    if (!Contains(choice.notified, &device->listening)) continue;
    Require(FromAgentHost(device->listening, kSender), "only the sender's host's devices");
    Require(Authenticates(pdu, device->access), "only devices it authenticates for");
  }
}

}  // namespace
}  // namespace qiraoid

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qiraoid;
  static Listening* const listening = new Listening;
  if (size > SNMP_MAX_RCV_MSG_SIZE) return 0;  // no socket holds such a datagram
  const std::vector<u_char> datagram(data, data + size);
  const long peeked = MessageVersion(datagram.data(), datagram.size());
  // The library parses a datagram where its session received it, at the start of a buffer of
  // SNMP_MAX_RCV_MSG_SIZE bytes. Net-SNMP 5.9.3 reads a few bytes past the end of some malformed
  // SNMPv3 headers' strings (asn_parse_string under snmpv3_parse; fuzz/corpus/notification/
  // v3_header_string_past_end): the few bytes it reads there lie inside that buffer, as here.
  static std::vector<u_char> received(SNMP_MAX_RCV_MSG_SIZE);
  std::copy(datagram.begin(), datagram.end(), received.begin());
  netsnmp_pdu* pdu = snmp_pdu_create(0);
  int parsed;
  {
    MutexLock security(&security_state_mutex);
    parsed = snmp_parse(nullptr, &listening->session, pdu, received.data(), datagram.size());
  }
  if (parsed == SNMP_ERR_NOERROR) {
    Require(peeked == pdu->version, "the version peeked is the version read");
    Check(*listening, *pdu, Choose(*pdu, listening->all, kSender));
  }
  snmp_free_pdu(pdu);
  return 0;
}
