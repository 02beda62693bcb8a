// A TCP agent (the real snmpd, behind a relay that records each connection's messages) frozen
// with SIGSTOP for several budgets: each request goes once, the connection is replaced after
// each silent budget, and the pass that was waiting completes once the agent goes on; in both
// request shapes, in v2c and SNMPv3 authPriv, while a device beside it in the same process is
// refused by a closed TCP port and keeps its own pace. And a TCP agent whose handshakes go
// unanswered holds up no other device while its connect waits.
#include <chrono>
#include <future>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/absent_agent.h"
#include "tests/support/access_crossing.h"
#include "tests/support/cabinet_agent.h"
#include "tests/support/log_lines.h"
#include "tests/support/probe_pass.h"
#include "tests/support/qiraoid_probe.h"
#include "tests/support/tcp_relay.h"
#include "tests/support/test_device.h"

namespace {


// A budget of 0.5 s (0.25 s and one retry); the agent stays frozen for about three of them.
constexpr std::chrono::milliseconds kFrozen{1600};

void Aim(QiraoidProbe& device, const std::string& agent, const char* access, long repetitions) {
  InitHostSide(device, 12, R"({"agent":")" + agent + R"(","address":4})");
  device.ReadAccess(ParseJson(R"({"timeout_seconds":"0.25","retries":1,)" + std::string(access) + "}"));
  device.AskForRepetitions(repetitions);
}

CabinetAgent::Options TcpCabinet() {
  CabinetAgent::Options options;
  options.v3_users = {access_crossing::kBobUser};
  options.tcp = true;
  return options;
}

TEST(TcpAgent, FrozenAgentIsAskedEachRequestOnceAndWalkedWhenItGoesOn) {
  for (const auto& row : access_crossing::VersionsAndShapes(10)) {
    CabinetAgent cabinet(TcpCabinet(), "4.1 1.5\n4.2 2.5\n4.3 3.5\n");
    TcpRelay relay(cabinet.port());
    QiraoidProbe device;
    Aim(device, relay.address(), row.access, row.repetitions);
    const std::string closed = "tcp:127.0.0.1:" + std::to_string(absent_agent::ClosedTcpPort());
    QiraoidProbe refused;
    Aim(refused, closed, row.access, row.repetitions);
    std::string log;
    ASSERT_EQ(PassLogged(device, &log), 1u) << row.what << log;
    const size_t first_pass_connections = relay.Connections().size();

    cabinet.Freeze();
    // The refused device's passes, while the other waits on the frozen agent: were they held by
    // it, they would end only after the thaw.
    std::future<void> refused_passes = std::async(std::launch::async, [&refused] {
      for (int pass = 0; pass < 3; ++pass) refused.do_sample();
    });
    bool refused_while_frozen = false;
    std::thread thaw([&] {
      std::this_thread::sleep_for(kFrozen);
      refused_while_frozen = refused_passes.wait_for(std::chrono::minutes(1)) == std::future_status::ready;
      cabinet.Thaw();
    });
    EXPECT_EQ(PassLogged(device, &log), 1u) << row.what << ": the waiting pass completes";
    thaw.join();
    EXPECT_TRUE(refused_while_frozen) << row.what;
    EXPECT_EQ(refused.DriverFigures().cause, "nothing listens at " + closed + ": connection refused") << row.what;
    EXPECT_EQ(refused.DriverFigures().passes, 3u) << row.what;
    EXPECT_EQ(LinesWith(log, "failing: no answer within the time-out and its retries"), 1u)
        << row.what << ": told once, whatever the connections" << log;
    EXPECT_EQ(device.DriverFigures().totals.retransmissions, 0u) << row.what;

    const std::vector<TcpRelay::MessageIds> connections = relay.Connections();
    ASSERT_GE(connections.size(), first_pass_connections + 3) << row.what << ": a new connection each budget";
    std::set<long> ids;
    size_t messages = 0;
    for (size_t i = 0; i < connections.size(); ++i) {
      for (long id : connections[i]) {
        EXPECT_NE(id, -1) << row.what;
        ids.insert(id);
        ++messages;
      }
      // Every connection the frozen agent left silent carried one request.
      const bool silent = i >= first_pass_connections && i + 1 < connections.size();
      if (silent) {
        EXPECT_EQ(connections[i].size(), 1u) << row.what << ": connection " << i;
      }
    }
    EXPECT_EQ(ids.size(), messages) << row.what << ": no request went twice";
  }
}

TEST(TcpAgent, AConnectWaitingOnAnUnansweredHandshakeHoldsUpNoOtherDevice) {
  for (const auto& row : access_crossing::VersionsAndShapes(10)) {
    CabinetAgent cabinet(TcpCabinet(), "4.1 1.5\n4.2 2.5\n4.3 3.5\n");
    QiraoidProbe live;
    Aim(live, cabinet.address(), row.access, row.repetitions);
    absent_agent::UnansweredTcpPort unanswered;
    QiraoidProbe connecting;
    Aim(connecting, unanswered.address(), row.access, row.repetitions);
    std::string log;
    ASSERT_EQ(PassLogged(live, &log), 1u) << row.what << log;

    std::future<void> connecting_pass = std::async(std::launch::async, [&connecting] { connecting.do_sample(); });
    while (!unanswered.HandshakeWaiting()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Should the live pass be held, the port is closed after a minute, so that the test ends.
    std::promise<void> live_done;
    std::thread release([&unanswered, done = live_done.get_future()] {
      done.wait_for(std::chrono::minutes(1));
      unanswered.Close();
    });
    EXPECT_EQ(PassLogged(live, &log), 1u) << row.what << log;
    const bool held = connecting_pass.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    live_done.set_value();
    release.join();
    connecting_pass.get();
    EXPECT_FALSE(held) << row.what << ": the live pass ended only after the connect did";
    EXPECT_EQ(connecting.DriverFigures().cause, "nothing listens at " + unanswered.address() + ": connection refused")
        << row.what << ": a retried handshake to the closed port is refused";
  }
}

}  // namespace
