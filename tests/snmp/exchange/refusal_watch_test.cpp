// The kernel's word that nothing listens at the agent, read from a session's socket on loopback:
// the agent's own refusal told in the operator's words, every queued error taken at once so that
// the socket sends and polls clean again, another destination's refusal never told as the agent's,
// and a socket that is not watched left alone.
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "snmp/exchange/refusal_watch.h"
#include "tests/support/absent_agent.h"

namespace qiraoid {
namespace {

using absent_agent::ClosedUdpPort;
using absent_agent::Loopback;
using absent_agent::LoopbackAddress;

// Where a datagram goes: the agent, or another closed port of its host, or the agent's port on
// another loopback address (IPv4 only: ::1 is IPv6's one).
enum class To { kAgent, kOtherPort, kOtherHost };

struct Address {
  sockaddr_storage storage{};
  socklen_t size = 0;
};

// A session's socket: unconnected UDP of the family, with an agent at a closed loopback port.
class Session {
 public:
  explicit Session(int family)
      : family_(family), socket_(::socket(family, SOCK_DGRAM | SOCK_CLOEXEC, 0)), agent_port_(ClosedUdpPort(family)) {
    agent_.size = Loopback(family, agent_port_, &agent_.storage);
  }
  ~Session() { ::close(socket_); }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  int socket() const { return socket_; }
  const Address& agent() const { return agent_; }
  std::string agent_text() const { return LoopbackAddress(family_, agent_port_); }

  Address Destination(To to) const {
    if (to == To::kAgent) return agent_;
    Address other;
    other.size = Loopback(family_, to == To::kOtherPort ? ClosedUdpPort(family_) : agent_port_, &other.storage);
    if (to == To::kOtherHost) reinterpret_cast<sockaddr_in&>(other.storage).sin_addr.s_addr = htonl(0x7f000002);
    return other;
  }

  // Whether one datagram to `to` left the socket.
  bool Send(const Address& to) const {
    return ::sendto(socket_, "x", 1, 0, reinterpret_cast<const sockaddr*>(&to.storage), to.size) == 1;
  }

  // Sends one datagram to `to` and waits until the kernel's error about it is queued (loopback
  // queues it before sendto returns, unless the machine is busy). The refusal an earlier datagram
  // left pending is cleared first, as the send would fail with it; its error stays queued.
  void SendAwaitingError(const Address& to) const {
    int pending = 0;
    socklen_t size = sizeof pending;
    ::getsockopt(socket_, SOL_SOCKET, SO_ERROR, &pending, &size);
    const uint32_t held = HeldBytes();
    ASSERT_TRUE(Send(to));
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (HeldBytes() <= held) {
      ASSERT_LT(std::chrono::steady_clock::now(), give_up) << "no error came for the datagram";
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  // Whether poll reports an error on the socket, as the session's wait would.
  bool PollsError() const {
    pollfd polled{socket_, POLLIN, 0};
    return ::poll(&polled, 1, 0) == 1 && (polled.revents & POLLERR) != 0;
  }

 private:
  // The socket's receive memory, which each queued error is charged to.
  uint32_t HeldBytes() const {
    uint32_t info[SK_MEMINFO_VARS] = {};
    socklen_t size = sizeof info;
    ::getsockopt(socket_, SOL_SOCKET, SO_MEMINFO, info, &size);
    return info[SK_MEMINFO_RMEM_ALLOC];
  }

  int family_;
  int socket_;
  uint16_t agent_port_;
  Address agent_;
};

RefusalWatch WatchOf(const Session& session) {
  return RefusalWatch(session.socket(), true, &session.agent().storage, session.agent().size);
}

// After a take the socket is as new: nothing more to take, poll quiet, and a datagram leaves.
void ExpectCleanSocket(const Session& session, RefusalWatch& watch, const std::string& what) {
  EXPECT_EQ(watch.TakeRefusal(), std::nullopt) << what;
  EXPECT_FALSE(session.PollsError()) << what;
  EXPECT_TRUE(session.Send(session.agent())) << what;
}

TEST(RefusalWatch, TellsTheAgentsRefusalInTheOperatorsWords) {
  for (const int family : {AF_INET, AF_INET6}) {
    Session session(family);
    RefusalWatch watch = WatchOf(session);
    EXPECT_EQ(watch.TakeRefusal(), std::nullopt) << "nothing sent yet";
    session.SendAwaitingError(session.agent());
    EXPECT_EQ(watch.TakeRefusal(), "nothing listens at " + session.agent_text() + ": port unreachable");
    ExpectCleanSocket(session, watch, session.agent_text());
  }
}

TEST(RefusalWatch, TakesEveryQueuedErrorAndTellsOnlyTheAgents) {
  const struct {
    const char* what;
    int family;
    std::vector<To> sent;
    bool told;
  } rows[] = {
      {"another port of the agent's host", AF_INET, {To::kOtherPort}, false},
      {"another IPv6 port of the agent's host", AF_INET6, {To::kOtherPort}, false},
      {"the agent's port on another host", AF_INET, {To::kOtherHost}, false},
      {"the agent's twice", AF_INET, {To::kAgent, To::kAgent}, true},
      {"the agent's, then another's", AF_INET, {To::kAgent, To::kOtherPort}, true},
      {"another's, then the agent's", AF_INET6, {To::kOtherPort, To::kAgent}, true},
      {"the agent's between others", AF_INET, {To::kOtherHost, To::kAgent, To::kOtherPort}, true},
  };
  for (const auto& row : rows) {
    Session session(row.family);
    RefusalWatch watch = WatchOf(session);
    for (const To to : row.sent) session.SendAwaitingError(session.Destination(to));
    const std::optional<std::string> refusal = watch.TakeRefusal();
    if (row.told) {
      EXPECT_EQ(refusal, "nothing listens at " + session.agent_text() + ": port unreachable") << row.what;
    } else {
      EXPECT_EQ(refusal, std::nullopt) << row.what;
    }
    ExpectCleanSocket(session, watch, row.what);
  }
}

// The socket asks for errors itself here, so that an unwatched one has the agent's refusal queued:
// the watch must neither tell it nor take it.
TEST(RefusalWatch, LeavesAloneASocketItDoesNotWatch) {
  EXPECT_EQ(RefusalWatch().TakeRefusal(), std::nullopt);
  const struct {
    const char* what;
    bool datagram;
    bool agent;
    size_t agent_length;  // 0: the agent's own
  } rows[] = {
      {"a stream socket", false, true, 0},
      {"no agent", true, false, 0},
      {"an agent shorter than its family", true, true, 1},
      {"an agent longer than any address", true, true, sizeof(sockaddr_storage) + 1},
  };
  for (const auto& row : rows) {
    Session session(AF_INET);
    const int on = 1;
    ASSERT_EQ(::setsockopt(session.socket(), IPPROTO_IP, IP_RECVERR, &on, sizeof on), 0);
    session.SendAwaitingError(session.agent());
    char agent[sizeof(sockaddr_storage) + 8] = {};
    std::memcpy(agent, &session.agent().storage, session.agent().size);
    RefusalWatch watch(session.socket(), row.datagram, row.agent ? agent : nullptr,
                       row.agent_length != 0 ? row.agent_length : session.agent().size);
    EXPECT_EQ(watch.TakeRefusal(), std::nullopt) << row.what;
    EXPECT_TRUE(session.PollsError()) << row.what << ": the error is still queued";
  }
}

}  // namespace
}  // namespace qiraoid
