// NotificationListener: one UDP socket at a listening address, shared by the devices that name
// it, and a thread of its own reading it through Net-SNMP's receive path (a server transport and
// a session with a callback). A v2c trap or inform from a device's agent host carrying that
// device's community, or an SNMPv3 one that authenticates as the device's user with its keys,
// notifies its poller (Poller::Notify): the devices whose table one of its
// bindings names, or else every such device of that host. Such an inform is acknowledged. Anything
// else is dropped, counted at the devices it concerns (at every device here when it concerns
// none, as from an unknown sender) and told once per sender and cause.
// Threads: Add and Remove from any thread; once Remove returns, the device is no longer called (it
// waits for the datagram under way, whose reading holds the devices it began with).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

#include "snmp/library/net_snmp_library.h"
#include "snmp/poll/poller.h"
#include "snmp/poll/sampling_stop.h"
#include "snmp/poll/sampling_thread.h"
#include "snmp/settings/notification_address.h"
#include "threads/mutex.h"

namespace qiraoid {

struct ListeningDevice {
  uint32_t id = 0;  // the host's id of the device, as the hub's lines name it
  std::vector<std::string> agent_host;  // its agent host's addresses (agent_host.h)
  std::vector<oid> table_root;  // a binding below it names this device
  Poller* poller = nullptr;  // outlives the device's membership
  std::function<void(const std::string&)> log;  // writes one line as the device writes its own
};

class NotificationListener {
 public:
  // Opens the socket and starts reading it; when it cannot be opened, fault() says why.
  explicit NotificationListener(const NotificationAddress& address);
  ~NotificationListener();
  NotificationListener(const NotificationListener&) = delete;
  NotificationListener& operator=(const NotificationListener&) = delete;

  // Why nothing listens ("the address is in use"); empty while listening.
  const std::string& fault() const { return fault_; }

  int Add(ListeningDevice device) EXCLUDES(mutex_);
  // The device as it was added, for its last line; nothing when it was not here.
  std::optional<ListeningDevice> Remove(int id) EXCLUDES(mutex_);
  bool empty() const EXCLUDES(mutex_);
  // The host's ids of the devices here, in the order they were added.
  std::vector<uint32_t> device_ids() const EXCLUDES(mutex_);

  // The most (sender, cause) pairs remembered as told: a flood of forged senders stays quiet.
  static constexpr std::size_t kMostToldSenders = 1024;

 private:
  // The hub holds its lock while it adds and removes devices here; that lock's ACQUIRED_BEFORE
  // names mutex_.
  friend class NotificationHub;

  // The library's calls back, within ReadOne's read, which holds the security state's lock.
  static int PreParse(netsnmp_session* session, netsnmp_transport* transport, void* from, int length)
      REQUIRES(security_state_mutex);
  static int Received(int operation, netsnmp_session* session, int request, netsnmp_pdu* pdu, void* magic)
      REQUIRES(security_state_mutex);

  void ReadUntilStopped();
  void ReadOne();
  // The devices for the datagram about to be read, into held_; Remove waits until Release.
  void Hold() EXCLUDES(mutex_);
  void Release() EXCLUDES(mutex_);
  bool Expects(const std::string& sender);
  void InstallUsers(const std::string& sender) REQUIRES(security_state_mutex);
  void Take(netsnmp_pdu* pdu) REQUIRES(security_state_mutex);
  void Acknowledge(netsnmp_pdu* inform) REQUIRES(security_state_mutex);
  void DropUnread(uint32_t refused);
  void Drop(NotificationDrop cause, const std::vector<const ListeningDevice*>& concerned);

  const std::string address_;
  std::string fault_;
  void* session_ = nullptr;  // Net-SNMP's single session, with the socket

  // Taken by the reading thread under the security state's lock only to hold the devices, never
  // while it asks or tells their pollers: nothing is taken under it.
  mutable Mutex mutex_ ACQUIRED_AFTER(security_state_mutex);
  std::map<int, ListeningDevice> devices_ GUARDED_BY(mutex_);
  int next_id_ GUARDED_BY(mutex_) = 0;
  bool holding_ GUARDED_BY(mutex_) = false;  // the reading thread uses the devices it held
  int leaving_ GUARDED_BY(mutex_) = 0;  // Removes waiting for them
  CondVar released_;

  // The reading thread's only: the devices held for the datagram being read (the map's nodes, which
  // Add leaves in place and Remove erases only once they are released), the datagram, a copy of it
  // to peek at, whether it is an SNMPv3 message, its sender, and the senders and causes told.
  std::vector<const ListeningDevice*> held_;
  std::vector<u_char> datagram_ = std::vector<u_char>(65536);
  bool snmpv3_ = false;
  std::string sender_;
  bool sender_expected_ = false;
  bool taken_ = false;
  std::set<std::pair<std::string, NotificationDrop>> told_;

  SamplingStop stop_;
  std::unique_ptr<SamplingThread> thread_;
};

}  // namespace qiraoid
