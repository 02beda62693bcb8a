/*
 * Receives client datagrams on one loopback socket and sends them to the agent from a socket kept
 * for each client, so the socket an answer arrives on tells whose it is. Both directions go
 * through Pass, which draws the faults and queues what survives in delayed_, ordered by due time;
 * SendDue empties the queue as times come up. One thread runs all of this and owns the clients,
 * the queue and the random generator without a lock. Only counts_, under mutex_, and the atomic
 * answer limit are shared with other threads.
 */
#include "tests/support/udp_relay.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <system_error>

#include "tests/support/fake_agent_ber.h"

namespace {

constexpr auto kClientForgottenAfter = std::chrono::seconds(60);
constexpr int64_t kVersion2c = 1;  // as a message carries it

[[noreturn]] void ThrowErrno(const char* what) { throw std::system_error(errno, std::generic_category(), what); }

int LoopbackSocket() {
  // Non-blocking, so that a receive finding nothing after poll reported an event returns instead
  // of stalling the whole relay.
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) ThrowErrno("relay socket");
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
    // Saved first, since close may overwrite errno.
    const int error = errno;
    close(fd);
    throw std::system_error(error, std::generic_category(), "relay bind");
  }
  return fd;
}

// One datagram off a non-blocking socket; false when there is none.
bool Receive(int fd, std::string* payload, sockaddr_storage* from, socklen_t* from_size) {
  // Larger than any UDP payload over IPv4, so nothing is truncated. The string is then cut to the
  // size received; an empty datagram counts as one too and returns true.
  payload->resize(65536);
  *from_size = sizeof *from;
  const ssize_t got = recvfrom(fd, payload->data(), payload->size(), 0, reinterpret_cast<sockaddr*>(from), from_size);
  if (got < 0) return false;  // nothing waiting, or an ICMP error from an earlier datagram
  payload->resize(static_cast<size_t>(got));
  return true;
}

// A v2c GETBULK with non-repeaters 0: version, community, then the PDU's request id and
// non-repeaters. Anything else, SNMPv3 among it, is not one.
bool IsBulkRequest(const std::string& payload) {
  using namespace fake_agent_ber;
  std::string_view message;
  std::string_view pdu;
  int64_t version = 0;
  int64_t request_id = 0;
  int64_t non_repeaters = 0;
  std::string community;
  if (!Reader(payload).Expect(kSequence, &message)) return false;
  Reader fields(message);
  if (!fields.ReadInteger(&version) || version != kVersion2c || !fields.ReadOctetString(&community) ||
      !fields.Expect(kGetBulkRequest, &pdu)) {
    return false;
  }
  Reader request(pdu);
  // The request id is read only to get past it to the non-repeaters. A GETBULK with non-repeaters
  // 1 is therefore not matched.
  return request.ReadInteger(&request_id) && request.ReadInteger(&non_repeaters) && non_repeaters == 0;
}

}  // namespace

UdpRelay::UdpRelay(uint16_t agent_port, LinkFaults faults)
    : faults_(faults), max_answer_bytes_(faults.max_answer_bytes), random_(faults.seed) {
  int wake[2];
  if (pipe2(wake, O_CLOEXEC) != 0) ThrowErrno("relay pipe");
  wake_read_ = wake[0];
  wake_write_ = wake[1];
  // A constructor that throws gets no destructor call, so the pipe has to be closed here.
  try {
    listen_ = LoopbackSocket();
  } catch (...) {
    close(wake_read_);
    close(wake_write_);
    throw;
  }
  sockaddr_in local{};
  socklen_t local_size = sizeof local;
  getsockname(listen_, reinterpret_cast<sockaddr*>(&local), &local_size);
  port_ = ntohs(local.sin_port);

  auto* agent = reinterpret_cast<sockaddr_in*>(&agent_);
  agent->sin_family = AF_INET;
  agent->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  agent->sin_port = htons(agent_port);
  agent_size_ = sizeof(sockaddr_in);
  // Last, because Serve reads the sockets and the agent's address without a lock.
  thread_ = std::thread(&UdpRelay::Serve, this);
}

UdpRelay::~UdpRelay() {
  // Closing the write end raises a hang-up on the read end, which poll reports even though only
  // POLLIN was asked for. The join comes before the other closes, as the thread uses those sockets
  // and clients_.
  close(wake_write_);  // wakes the poll at once
  thread_.join();
  close(wake_read_);
  close(listen_);
  for (const auto& [address, client] : clients_) close(client.socket);
}

std::string UdpRelay::address() const { return "udp:127.0.0.1:" + std::to_string(port_); }

UdpRelay::Counts UdpRelay::counts() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return counts_;
}

void UdpRelay::Serve() {
  std::string payload;
  std::vector<pollfd> fds;
  std::vector<Address> owners;  // the client of each socket after the first two
  for (;;) {
    // Rebuilt each pass because clients come and go; fds[i] belongs to owners[i - 2]. A client
    // added during this pass is first polled in the next.
    fds.assign({{wake_read_, POLLIN, 0}, {listen_, POLLIN, 0}});
    owners.clear();
    for (const auto& [address, client] : clients_) {
      fds.push_back({client.socket, POLLIN, 0});
      owners.push_back(address);
    }
    if (poll(fds.data(), fds.size(), PollTimeoutMs()) < 0 && errno != EINTR) {
      std::cerr << "relay: poll failed, stopping\n";
      return;
    }
    if (fds[0].revents != 0) return;
    sockaddr_storage from{};
    socklen_t from_size = 0;
    if (fds[1].revents != 0 && Receive(listen_, &payload, &from, &from_size)) {
      FromClient(payload, from);
    }
    for (size_t i = 2; i < fds.size(); ++i) {
      // Takes one datagram per socket and pass. If more are waiting, the next poll returns at
      // once.
      if (fds[i].revents != 0 && Receive(fds[i].fd, &payload, &from, &from_size)) {
        FromAgent(owners[i - 2], payload);
      }
    }
    SendDue();
    // Kept after the loop over fds, which still uses the clients' descriptors that this may close.
    ForgetSilentClients();
  }
}

void UdpRelay::FromClient(const std::string& payload, const sockaddr_storage& from) {
  if (from.ss_family != AF_INET) return;
  const auto& source = reinterpret_cast<const sockaddr_in&>(from);
  // A new address gets an entry whose socket is -1, which the next line replaces; later datagrams
  // from that address and port reuse the socket.
  Client& client = clients_[{source.sin_addr.s_addr, source.sin_port}];
  if (client.socket < 0) client.socket = LoopbackSocket();
  client.last_heard = Clock::now();
  // A bulk request dropped here never reaches Pass and so uses up no random draws.
  const bool dropped =
      (faults_.drop_bulk_requests && IsBulkRequest(payload)) || Pass(client.socket, agent_, agent_size_, payload);
  // Locked only after Pass, which may lock the same non-recursive mutex to count a duplicate;
  // holding it across that call would deadlock.
  std::lock_guard<std::mutex> lock(mutex_);
  ++counts_.from_clients;
  if (dropped) ++counts_.dropped_to_agent;
}

void UdpRelay::FromAgent(const Address& client, const std::string& payload) {
  sockaddr_storage to{};
  auto& destination = reinterpret_cast<sockaddr_in&>(to);
  destination.sin_family = AF_INET;
  destination.sin_addr.s_addr = client.first;
  destination.sin_port = client.second;
  // Read once, so that both tests below use the same value even if LimitAnswers runs meanwhile.
  // With a limit of 1400, an answer of 1400 bytes passes and one of 1401 is dropped.
  const size_t limit = max_answer_bytes_;
  const bool too_large = limit != 0 && payload.size() > limit;
  // Sent from the listening socket, so the client sees the answer come from the address it asked.
  const bool dropped = too_large || Pass(listen_, to, sizeof(sockaddr_in), payload);
  std::lock_guard<std::mutex> lock(mutex_);
  ++counts_.from_agent;
  if (dropped) ++counts_.dropped_to_clients;
}

bool UdpRelay::Pass(int socket, const sockaddr_storage& to, socklen_t to_size, const std::string& payload) {
  std::uniform_real_distribution<double> chance(0.0, 1.0);
  // Both draws are made for every datagram, so one fault's setting never shifts the other's.
  const bool lost = chance(random_) < faults_.loss;
  // The draws lie in [0, 1), so a fraction of 0 never applies and 1 always does. A lost datagram
  // is not counted as duplicated, whatever this draw says.
  const bool twice = chance(random_) < faults_.duplicate;
  if (lost) return true;
  if (twice) {
    std::lock_guard<std::mutex> lock(mutex_);
    ++counts_.duplicated;
  }
  for (int copy = 0; copy < (twice ? 2 : 1); ++copy) {
    delayed_.push({Clock::now() + faults_.delay, socket, to, to_size, payload});
  }
  // With no delay the datagram is already due, so it leaves here without waiting for another pass.
  SendDue();
  return false;
}

void UdpRelay::SendDue() {
  const auto now = Clock::now();
  while (!delayed_.empty() && delayed_.top().due <= now) {
    // A reference into the queue, valid only until the pop, so the send must come first.
    const Delayed& next = delayed_.top();
    // A datagram the kernel will not take is lost, as on a congested link.
    (void)sendto(next.socket, next.payload.data(), next.payload.size(), 0, reinterpret_cast<const sockaddr*>(&next.to),
                 next.to_size);
    delayed_.pop();
  }
}

void UdpRelay::ForgetSilentClients() {
  // Only datagrams from the client renew last_heard; answers from the agent do not.
  const auto now = Clock::now();
  for (auto it = clients_.begin(); it != clients_.end();) {
    if (now - it->second.last_heard < kClientForgottenAfter) {
      ++it;
      continue;
    }
    close(it->second.socket);
    it = clients_.erase(it);
  }
}

int UdpRelay::PollTimeoutMs() const {
  if (delayed_.empty()) return 1000;  // wakes now and then to forget silent clients
  // Rounded up: with 0.4 ms left, truncating would give 0 and the loop would spin until the
  // datagram is due.
  const auto wait = std::chrono::ceil<std::chrono::milliseconds>(delayed_.top().due - Clock::now());
  // An overdue datagram gives a negative wait, which poll would take as no timeout at all, so it
  // becomes 0; a wait of 2500 ms is cut to 1000.
  return static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(wait.count(), 0, 1000));
}
