// When an exchange sends its request again, on a real session and socket timed by a fake clock: the
// requests a scripted agent receives, with their request ids, and the waits between them, over UDP
// and TCP, and Karn's rule. An agent that keeps silent tells the clock, so that the wait for it ends
// at its deadline within a millisecond of real time.
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "snmp/exchange/retransmission_timer.h"
#include "snmp/exchange/snmp_session.h"
#include "snmp/library/net_snmp_library.h"
#include "snmp/poll/sampling_stop.h"
#include "tests/support/absent_agent.h"
#include "tests/support/fake_agent.h"
#include "tests/support/fake_poll_clock.h"
#include "tests/support/tcp_relay.h"

namespace qiraoid {
namespace {

using std::chrono::milliseconds;
using Waits = std::vector<FakePollClock::Steady::duration>;

// A session of our own against the scripted agent, on the clock, with its stop descriptor.
struct OwnSession {
  OwnSession(const FakeAgent& agent, RetransmissionRule rule, FakePollClock& clock)
      : OwnSession(agent.address(), rule, clock) {}
  OwnSession(std::string agent, RetransmissionRule rule, FakePollClock& clock) : address(std::move(agent)) {
    EnsureNetSnmpReady();
    snmp_sess_init(&settings);
    settings.version = SNMP_VERSION_2c;
    settings.community = reinterpret_cast<u_char*>(const_cast<char*>("qondel"));
    settings.community_len = 6;
    settings.peername = const_cast<char*>(address.c_str());
    session.emplace(settings, rule, link, clock, stop.fd());
  }
  AgentExchange::Result Ask() { return session->GetBulk(kName, OID_LENGTH(kName), kOneBindingShape); }

  static constexpr oid kName[] = {1, 3, 6, 1, 4, 1, 61333, 1, 1, 4, 0};
  std::string address;
  netsnmp_session settings{};
  AgentLink link;
  SamplingStop stop;
  std::optional<SnmpSession> session;
};

// The agent keeps silent to the first `silent` datagrams, and tells the clock each time.
struct SilentAtFirst {
  SilentAtFirst(int silent, FakePollClock& clock) : silent(silent), clock(clock) {}
  FakeScript Script() {
    return [this](const FakeRequest& request) -> std::optional<FakeAnswer> {
      std::lock_guard<std::mutex> guard(mutex);
      if (silent-- > 0) {
        clock.Silence();
        return std::nullopt;
      }
      return FakeAnswer{0, 0, {FakeBinding::Text(request.names.at(0), "1")}};
    };
  }
  std::mutex mutex;
  int silent;
  FakePollClock& clock;
};

// A silent agent gets the same request (same request id) again at each send the schedule asks
// for, and the exchange is silent once the budget has passed: on a fast link (answers measured
// at once) the floor of 100 ms, doubling, sends at 0, 100, 300 and 700 ms, and 1000 ms ends it.
TEST(Retransmission, SameRequestAgainWithinTheBudget) {
  FakePollClock clock;
  SilentAtFirst agent_state(0, clock);
  FakeAgent agent(agent_state.Script());
  OwnSession own(agent, {true, milliseconds(500), 1}, clock);
  for (int i = 0; i < 3; ++i) ASSERT_EQ(own.Ask().outcome, AgentExchange::Outcome::kAnswered);
  EXPECT_EQ(clock.elapsed(), milliseconds(0)) << "answers are waited for on the socket, not the clock";
  agent.ForgetRequests();
  {
    std::lock_guard<std::mutex> guard(agent_state.mutex);
    agent_state.silent = 1000;
  }
  const AgentExchange::Result silent = own.Ask();
  EXPECT_EQ(silent.outcome, AgentExchange::Outcome::kTimedOut);
  EXPECT_EQ(clock.waits(), (Waits{milliseconds(100), milliseconds(200), milliseconds(400), milliseconds(300)}));
  const std::vector<FakeRequest> requests = agent.requests();
  ASSERT_EQ(requests.size(), 4u);
  for (const FakeRequest& request : requests) EXPECT_EQ(request.request_id, requests[0].request_id);
  EXPECT_EQ(silent.retransmissions, 3);
}

// Karn's rule: an answer to a request sent twice gives no sample, an answer at the first send does.
TEST(Retransmission, OnlyAnswersToASingleSendAreMeasured) {
  FakePollClock clock;
  SilentAtFirst agent_state(1, clock);
  FakeAgent agent(agent_state.Script());
  OwnSession own(agent, {true, milliseconds(300), 1}, clock);
  const AgentExchange::Result resent = own.Ask();
  ASSERT_EQ(resent.outcome, AgentExchange::Outcome::kAnswered);
  EXPECT_EQ(resent.retransmissions, 1);
  EXPECT_EQ(clock.waits(), (Waits{milliseconds(300)})) << "the time-out, below the first estimate of 1 s";
  EXPECT_EQ(own.link.round_trip.Rto(), milliseconds(1000));  // nothing measured, 300 ms kept
  ASSERT_EQ(own.Ask().outcome, AgentExchange::Outcome::kAnswered);
  EXPECT_LT(own.link.round_trip.Rto(), milliseconds(1000));
}

// The fixed rule is the library's old schedule: a retransmission every time-out, retries times.
TEST(Retransmission, FixedRuleSendsEveryTimeOutRetriesTimes) {
  FakePollClock clock;
  SilentAtFirst agent_state(1000, clock);
  FakeAgent agent(agent_state.Script());
  OwnSession own(agent, {false, milliseconds(300), 2}, clock);
  EXPECT_EQ(own.Ask().outcome, AgentExchange::Outcome::kTimedOut);
  EXPECT_EQ(clock.waits(), (Waits{milliseconds(300), milliseconds(300), milliseconds(300)}));
  const std::vector<FakeRequest> requests = agent.requests();
  ASSERT_EQ(requests.size(), 3u);
  for (const FakeRequest& request : requests) EXPECT_EQ(request.request_id, requests[0].request_id);
}

// A TCP port that takes connections into its backlog and never answers. What a connection
// carried is read once the connection is accepted; SNMP messages are counted by their BER headers
// (SnmpMessageLength).
class SilentTcpAgent {
 public:
  SilentTcpAgent() : listening_(absent_agent::BoundSocket(AF_INET, &port_, SOCK_STREAM)) { ::listen(listening_, 4); }
  ~SilentTcpAgent() { ::close(listening_); }
  std::string address() const { return "tcp:127.0.0.1:" + std::to_string(port_); }

  // The messages each connection in the backlog carried so far, oldest first.
  std::vector<int> MessagesPerConnection() const {
    std::vector<int> messages;
    pollfd waiting = {listening_, POLLIN, 0};
    while (::poll(&waiting, 1, 0) == 1) {
      const int connection = ::accept(listening_, nullptr, nullptr);
      messages.push_back(Messages(connection, MSG_DONTWAIT));
      ::close(connection);
    }
    return messages;
  }

  // As an agent that drops a connection once it has read a request: waits for the next
  // connection, reads what it carries and closes it.
  void ReadAndClose() const {
    const int connection = ::accept(listening_, nullptr, nullptr);
    Messages(connection, 0);
    ::close(connection);
  }

 private:
  static int Messages(int connection, int flags) {
    std::string bytes(65536, '\0');
    const ssize_t got = ::recv(connection, bytes.data(), bytes.size(), flags);
    bytes.resize(got > 0 ? static_cast<size_t>(got) : 0);
    int messages = 0;
    for (size_t length; (length = SnmpMessageLength(bytes)) != 0; ++messages) bytes.erase(0, length);
    return messages;
  }

  uint16_t port_ = 0;  // set as listening_ is made
  int listening_;
};

// Over TCP a request is sent once, whatever the rule, and the exchange is silent after the same
// budget (RFC 3430: no retransmission over a reliable transport). An answer may then never come on
// that connection: the next request goes on a new one.
TEST(Retransmission, OverTcpTheRequestIsSentOnce) {
  const struct {
    const char* what;
    RetransmissionRule rule;
  } rows[] = {{"adaptive", {true, milliseconds(200), 2}}, {"fixed", {false, milliseconds(100), 2}}};
  for (const auto& row : rows) {
    SilentTcpAgent agent;
    FakePollClock clock;
    OwnSession own(agent.address(), row.rule, clock);
    for (int ask = 0; ask < 2; ++ask) {
      clock.Silence();  // the agent never reads
      const AgentExchange::Result silent = own.Ask();
      EXPECT_EQ(silent.outcome, AgentExchange::Outcome::kTimedOut) << row.what;
      EXPECT_EQ(silent.retransmissions, 0) << row.what;
    }
    const auto budget = row.rule.timeout * (row.rule.retries + 1);
    EXPECT_EQ(clock.waits(), (Waits{budget, budget})) << row.what;
    EXPECT_EQ(agent.MessagesPerConnection(), (std::vector<int>{1, 1})) << row.what;
  }
}

// A connection the agent closes ends the exchange at once, not after the budget (a minute here,
// which the outcome and the clock would show), and the next request goes on a new connection.
TEST(Retransmission, OverTcpAConnectionTheAgentClosesIsToldAndReplaced) {
  SilentTcpAgent agent;
  FakePollClock clock;
  OwnSession own(agent.address(), {true, std::chrono::seconds(30), 1}, clock);
  std::thread closing([&agent] {
    agent.ReadAndClose();
    agent.ReadAndClose();
  });
  for (int ask = 0; ask < 2; ++ask) {
    const AgentExchange::Result closed = own.Ask();
    EXPECT_EQ(closed.outcome, AgentExchange::Outcome::kFailed) << ask;
    EXPECT_EQ(closed.failure, "the agent closed the connection") << ask;
  }
  EXPECT_EQ(clock.elapsed(), milliseconds(0));
  closing.join();
}

}  // namespace
}  // namespace qiraoid
