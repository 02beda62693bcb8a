#include "snmp/notify/notification_listener.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <net-snmp/library/large_fd_set.h>

#include "snmp/exchange/agent_host.h"
#include "snmp/library/net_snmp_library.h"
#include "snmp/library/own_security_state.h"
#include "snmp/notify/notification_choice.h"

namespace qiraoid {

namespace {

const char* DropWords(NotificationDrop cause) {
  switch (cause) {
#define QIRAOID_NOTIFICATION_DROP_WORDS(name, key, words) \
  case NotificationDrop::name: return words;
    QIRAOID_NOTIFICATION_DROPS(QIRAOID_NOTIFICATION_DROP_WORDS)
#undef QIRAOID_NOTIFICATION_DROP_WORDS
  }
  return "";
}

// Net-SNMP logs its own failure to bind without its cause; binding first tells it.
std::string BindProblem(const NotificationAddress& address) {
  const int fd = socket(address.socket_address.ss_family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::strerror(errno);
  const int one = 1;
  if (address.socket_address.ss_family == AF_INET6) setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof one);
  const int bound = bind(fd, reinterpret_cast<const sockaddr*>(&address.socket_address), address.socket_address_length);
  const int error = errno;
  close(fd);
  if (bound == 0) return "";
  if (error == EADDRINUSE) return "the address is in use";
  if (error == EACCES) return "binding it is not permitted (a port below 1024 needs the privilege)";
  if (error == EADDRNOTAVAIL) return "no interface of this machine has the address";
  return std::strerror(error);
}

// The user's keys localized to the engine, into the library's user table.
void InstallUser(netsnmp_session session, const std::string& engine_id) REQUIRES(security_state_mutex) {
  if (engine_id.empty()) return;
  session.securityEngineID = reinterpret_cast<u_char*>(const_cast<char*>(engine_id.data()));
  session.securityEngineIDLen = engine_id.size();
  LocalizedUser user;
  if (user.Localize(session)) user.Install();
}

// The library's counts of SNMPv3 messages it refused for their credentials, and of those that were
// a step of the sender's synchronisation (learning this engine's ID or time before an inform).
uint32_t CredentialRefusals() {
  return snmp_get_statistic(STAT_USMSTATSUNKNOWNUSERNAMES) + snmp_get_statistic(STAT_USMSTATSWRONGDIGESTS) +
         snmp_get_statistic(STAT_USMSTATSDECRYPTIONERRORS) + snmp_get_statistic(STAT_USMSTATSUNSUPPORTEDSECLEVELS);
}
uint32_t Synchronisations() {
  return snmp_get_statistic(STAT_USMSTATSUNKNOWNENGINEIDS) + snmp_get_statistic(STAT_USMSTATSNOTINTIMEWINDOWS);
}

// The message version of the datagram waiting on the socket, read by the library; -1 when none.
long PeekVersion(int socket, std::vector<u_char>& datagram) {
  const ssize_t length = recv(socket, datagram.data(), datagram.size(), MSG_PEEK | MSG_DONTWAIT);
  if (length <= 0) return -1;
  return MessageVersion(datagram.data(), static_cast<size_t>(length));
}

std::string LocalEngineId() {
  u_char id[SNMP_MAXBUF_SMALL];
  const size_t length = snmpv3_get_engineID(id, sizeof id);
  return std::string(reinterpret_cast<const char*>(id), length);
}

}  // namespace

NotificationListener::NotificationListener(const NotificationAddress& address) : address_(address.text) {
  EnsureNetSnmpReady();
  fault_ = BindProblem(address);
  if (!fault_.empty()) return;
  netsnmp_transport* transport = netsnmp_transport_open_server("snmptrap", address.transport.c_str());
  if (transport == nullptr) {
    fault_ = "Net-SNMP could not open it";
    return;
  }
  netsnmp_session session;
  snmp_sess_init(&session);
  session.peername = SNMP_DEFAULT_PEERNAME;
  session.version = SNMP_DEFAULT_VERSION;
  session.community_len = SNMP_DEFAULT_COMMUNITY_LEN;
  session.callback = &NotificationListener::Received;
  session.callback_magic = this;
  session.isAuthoritative = SNMP_SESS_UNKNOWNAUTH;
  session_ = snmp_sess_add(&session, transport, &NotificationListener::PreParse, nullptr);
  if (session_ == nullptr) {
    fault_ = "Net-SNMP could not open a session on it";
    return;
  }
  thread_ = std::make_unique<SamplingThread>([this] { ReadUntilStopped(); }, kSamplingStackBytes);
}

NotificationListener::~NotificationListener() {
  stop_.Raise();
  thread_.reset();
  if (session_ != nullptr) snmp_sess_close(session_);
}

int NotificationListener::Add(ListeningDevice device) {
  MutexLock guard(&mutex_);
  const int id = next_id_++;
  devices_.emplace(id, std::move(device));
  return id;
}

std::optional<ListeningDevice> NotificationListener::Remove(int id) {
  std::optional<ListeningDevice> removed;
  {
    MutexLock guard(&mutex_);
    // The reading thread may be telling the device; the next datagram waits for this leaving, so
    // that a flood of them cannot hold it up.
    ++leaving_;
    while (holding_) released_.Wait(mutex_);
    --leaving_;
    const auto found = devices_.find(id);
    if (found != devices_.end()) {
      removed.emplace(std::move(found->second));
      devices_.erase(found);
    }
  }
  released_.NotifyAll();
  return removed;
}

std::vector<uint32_t> NotificationListener::device_ids() const {
  MutexLock guard(&mutex_);
  std::vector<uint32_t> ids;
  for (const auto& [id, device] : devices_) ids.push_back(device.id);
  return ids;
}

bool NotificationListener::empty() const {
  MutexLock guard(&mutex_);
  return devices_.empty();
}

void NotificationListener::ReadUntilStopped() {
  netsnmp_transport* transport = snmp_sess_transport(session_);
  pollfd watched[2] = {{transport->sock, POLLIN, 0}, {stop_.fd(), POLLIN, 0}};
  while (!stop_.raised()) {
    if (poll(watched, 2, -1) < 0 && errno != EINTR) return;
    if ((watched[0].revents & POLLIN) != 0) ReadOne();
  }
}

// One datagram: PreParse names its sender, Received takes it when the library could read it. The
// devices are held from before the read to the last word about the datagram, and asked and told
// without the listener's lock: a device's leaving waits for them instead.
void NotificationListener::ReadOne() {
  netsnmp_transport* transport = snmp_sess_transport(session_);
  netsnmp_large_fd_set readable;
  netsnmp_large_fd_set_init(&readable, transport->sock + 1);
  NETSNMP_LARGE_FD_SET(transport->sock, &readable);
  sender_.clear();
  sender_expected_ = false;
  taken_ = false;
  snmpv3_ = PeekVersion(transport->sock, datagram_) == SNMP_VERSION_3;
  uint32_t refused = 0, synchronised = 0;
  {
    // Reading an SNMPv3 message touches the library's user tables, which the devices' passes share.
    MutexLock security(&security_state_mutex);
    Hold();
    const uint32_t refused_before = CredentialRefusals(), synchronised_before = Synchronisations();
    snmp_sess_read2(session_, &readable);
    refused = CredentialRefusals() - refused_before;
    synchronised = Synchronisations() - synchronised_before;
  }
  netsnmp_large_fd_set_cleanup(&readable);
  if (sender_expected_ && !taken_ && synchronised == 0) DropUnread(refused);
  Release();
}

void NotificationListener::Hold() {
  MutexLock guard(&mutex_);
  while (leaving_ > 0) released_.Wait(mutex_);
  held_.clear();
  for (const auto& [id, device] : devices_) held_.push_back(&device);
  holding_ = true;
}

void NotificationListener::Release() {
  {
    MutexLock guard(&mutex_);
    holding_ = false;
  }
  released_.NotifyAll();
}

// A message from an expected sender that the library read but could not take. A wrong priv key
// decrypts to what the library cannot decode: an SNMPv3 message it could not take is told as
// credentials it does not know.
void NotificationListener::DropUnread(uint32_t refused) {
  if (refused == 0 && !snmpv3_) {
    Drop(NotificationDrop::kGarbage, held_);
    return;
  }
  std::vector<const ListeningDevice*> of_host;
  for (const ListeningDevice* device : held_) {
    if (FromAgentHost(*device, sender_)) of_host.push_back(device);
  }
  Drop(NotificationDrop::kWrongCredentials, of_host);
}

// Before the library decodes anything: a datagram from a host no device here polls is dropped.
int NotificationListener::PreParse(netsnmp_session* session, netsnmp_transport*, void* from, int length) {
  auto* self = static_cast<NotificationListener*>(session->callback_magic);
  if (from == nullptr || length < static_cast<int>(sizeof(netsnmp_indexed_addr_pair))) return 0;
  const auto* pair = static_cast<const netsnmp_indexed_addr_pair*>(from);
  self->sender_ = SenderAddress(&pair->remote_addr.sa);
  self->sender_expected_ = self->Expects(self->sender_);
  // Only an SNMPv3 message reads the users: a v2c one or garbage costs no key localisation.
  if (self->sender_expected_ && self->snmpv3_) self->InstallUsers(self->sender_);
  return self->sender_expected_ ? 1 : 0;
}

// The SNMPv3 devices of the sender's host: their users for the agent's engine (a trap, sent as
// the agent's) and for this process's own (an inform, sent to it). The devices' own passes put
// their users back before each exchange (own_security_state.h).
void NotificationListener::InstallUsers(const std::string& sender) {
  const std::string local = LocalEngineId();
  for (const ListeningDevice* device : held_) {
    if (!FromAgentHost(*device, sender)) continue;
    const std::optional<Poller::NotificationUser> user = device->poller->NotificationUserNow();
    if (!user) continue;
    InstallUser(user->session, user->agent_engine_id);
    InstallUser(user->session, local);
  }
}

bool NotificationListener::Expects(const std::string& sender) {
  for (const ListeningDevice* device : held_) {
    if (FromAgentHost(*device, sender)) return true;
  }
  Drop(NotificationDrop::kUnknownSender, held_);
  return false;
}

int NotificationListener::Received(int operation, netsnmp_session* session, int, netsnmp_pdu* pdu, void*) {
  if (operation != NETSNMP_CALLBACK_OP_RECEIVED_MESSAGE || pdu == nullptr) return 1;
  static_cast<NotificationListener*>(session->callback_magic)->Take(pdu);
  return 1;
}

void NotificationListener::Take(netsnmp_pdu* pdu) {
  taken_ = true;
  const NotificationChoice choice = Choose(*pdu, held_, sender_);
  if (choice.dropped) {
    Drop(*choice.dropped, choice.concerned);
    return;
  }
  if (choice.acknowledge) Acknowledge(pdu);
  for (const ListeningDevice* device : choice.notified) {
    if (const std::optional<NotificationDrop> dropped = device->poller->Notify()) Drop(*dropped, {});
  }
}

// The answer an inform's sender waits for: its own bindings back, no error (RFC 3416, 4.2.7).
void NotificationListener::Acknowledge(netsnmp_pdu* inform) {
  netsnmp_pdu* reply = snmp_clone_pdu(inform);
  if (reply == nullptr) return;
  reply->command = SNMP_MSG_RESPONSE;
  reply->errstat = 0;
  reply->errindex = 0;
  if (snmp_sess_send(session_, reply) == 0) snmp_free_pdu(reply);
}

// Counted at the devices concerned (the poller counts its own drops), told once per sender and
// cause; the line never carries what the datagram held.
void NotificationListener::Drop(NotificationDrop cause, const std::vector<const ListeningDevice*>& concerned) {
  for (const ListeningDevice* device : concerned) device->poller->CountDroppedNotification(cause);
  if (held_.empty() || told_.size() >= kMostToldSenders || !told_.emplace(sender_, cause).second) return;
  const std::string sender = sender_.empty() ? "an unknown sender" : AddressText(sender_);
  held_.front()->log("notifications at " + address_ + ": dropped one from " + sender + ": " + DropWords(cause));
}

}  // namespace qiraoid
