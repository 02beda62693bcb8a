// The notification listener over real UDP on loopback, sent to by Net-SNMP's own snmptrap and
// snmpinform: which notifications start which device's pass, what is dropped and why, informs
// acknowledged or not, one socket per address, its opening, closing and faults told; and a poller
// walking the real agent whose pause only a notification ends, in both request shapes.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "snmp/exchange/agent_host.h"
#include "snmp/exchange/session_opener.h"
#include "snmp/notify/notification_hub.h"
#include "snmp/poll/poller.h"
#include "snmp/poll/sampling_thread.h"
#include "snmp/settings/access_settings.h"
#include "tests/support/absent_agent.h"
#include "tests/support/cabinet_agent.h"
#include "tests/support/fake_poll_clock.h"
#include "tests/support/open_descriptors.h"
#include "tests/support/parse_json.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/subprocess.h"
#include "threads/mutex.h"

namespace qiraoid {
namespace {

using namespace std::chrono_literals;

std::vector<oid> TableRoot(oid address) { return {1, 3, 6, 1, 4, 1, 61333, 1, 1, address, 0}; }

// Waits for something another thread does; the limit only keeps a broken build from hanging.
bool Eventually(const std::function<bool()>& done) {
  for (auto until = std::chrono::steady_clock::now() + 30s; std::chrono::steady_clock::now() < until;) {
    if (done()) return true;
    std::this_thread::sleep_for(5ms);
  }
  return done();
}

void SendDatagram(int port, const std::string& bytes) {
  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  to.sin_port = htons(port);
  sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
  close(fd);
}

constexpr const char* kColdStart = "1.3.6.1.6.3.1.1.5.1";

// Runs a Net-SNMP client with a persistent directory of this process's own. A client keeps its
// engine ID and boots in the machine's directory and rewrites them when it exits; where it cannot
// (a user namespace that does not own the directory), it appends, and the next clients read back
// an engine ID they cannot use and fail their SNMPv3 discovery, as another run's state may too.
ProcessResult RunClient(std::vector<std::string> argv) {
  static const ScratchDir persistent;
  argv.insert(argv.begin(), {"/usr/bin/env", "MIBS=", "SNMP_PERSISTENT_DIR=" + persistent.path()});
  return RunProcess(argv);
}

// snmptrap or snmpinform (v2c, no retries) to the port, with bindings NAME TYPE VALUE...
ProcessResult Send(const char* program, const std::string& community, int port,
                   const std::vector<std::string>& bindings = {}) {
  std::vector<std::string> argv = {
      program, "-v2c", "-c", community, "-r0", "-t1", "-Ln", "127.0.0.1:" + std::to_string(port), "", kColdStart};
  argv.insert(argv.end(), bindings.begin(), bindings.end());
  return RunClient(argv);
}

// Devices (community "qondel") listening at one address, their pollers on a clock that stands
// still, their lines kept.
struct Listeners {
  struct Device {
    FakePollClock clock;
    NetSnmpOpener opener;
    Poller poller{clock, opener};
    std::unique_ptr<NotificationMembership> membership;
  };

  explicit Listeners(int port) : address(*ReadNotificationAddress("udp:127.0.0.1:" + std::to_string(port))) {}

  // The device's host id is 10 + its address.
  Device& Add(const std::string& agent, oid device_address) {
    devices.push_back(std::make_unique<Device>());
    Join(*devices.back(), agent, device_address);
    return *devices.back();
  }
  void Join(Device& device, const std::string& agent, oid device_address) {
    ListeningDevice listening{static_cast<uint32_t>(10 + device_address), AgentHostAddresses(agent),
                              TableRoot(device_address), &device.poller, [this](const std::string& line) {
                                MutexLock guard(&log_mutex);
                                log += line + "\n";
                              }};
    device.membership = NotificationHub::OfProcess().Join(address, std::move(listening));
  }
  std::string Log() {
    MutexLock guard(&log_mutex);
    return log;
  }
  // The line of the first device joining, device 10 + `first_address`, opening the address.
  std::string Opened(oid first_address) const {
    return "notifications at " + address.text + ": listening (device " + std::to_string(10 + first_address) + ")\n";
  }

  NotificationAddress address;
  // Before the devices: a listener may log until the last membership is gone.
  Mutex log_mutex;
  std::string log GUARDED_BY(log_mutex);
  std::vector<std::unique_ptr<Device>> devices;
};

uint64_t Dropped(const Poller& poller, NotificationDrop cause) {
  return poller.Figures().notifications.dropped[static_cast<int>(cause)];
}
uint64_t Passes(const Poller& poller) { return poller.Figures().notifications.passes; }

// One notification each: who it starts, what it drops, whether an inform is acknowledged.
TEST(NotificationListener, StartsTheNamedDevicesAndDropsTheRest) {
  const std::string here = "udp:127.0.0.1:161", elsewhere = "udp:127.0.0.2:161";
  const std::vector<std::string> names5 = {"1.3.6.1.4.1.61333.1.1.5.0.324", "s", "1"};
  const struct {
    const char* what;
    std::vector<std::string> agents;  // devices at addresses 4, 5, ...
    const char* program;  // null: a garbage datagram
    std::string community;
    std::vector<std::string> bindings;
    std::vector<uint64_t> passes;  // per device
    std::optional<NotificationDrop> dropped;  // at the first device
    int exit_code;
  } rows[] = {
      {"trap", {here}, "/usr/bin/snmptrap", "qondel", {}, {1}, std::nullopt, 0},
      {"inform", {here}, "/usr/bin/snmpinform", "qondel", {}, {1}, std::nullopt, 0},
      {"inform, wrong community",
       {here},
       "/usr/bin/snmpinform",
       "other",
       {},
       {0},
       NotificationDrop::kWrongCredentials,
       1},
      {"trap, wrong community", {here}, "/usr/bin/snmptrap", "other", {}, {0}, NotificationDrop::kWrongCredentials, 0},
      {"trap from another host",
       {elsewhere},
       "/usr/bin/snmptrap",
       "qondel",
       {},
       {0},
       NotificationDrop::kUnknownSender,
       0},
      {"inform from another host",
       {elsewhere},
       "/usr/bin/snmpinform",
       "qondel",
       {},
       {0},
       NotificationDrop::kUnknownSender,
       1},
      {"garbage", {here}, nullptr, "", {}, {0}, NotificationDrop::kGarbage, 0},
      {"naming device 5's table", {here, here}, "/usr/bin/snmpinform", "qondel", names5, {0, 1}, std::nullopt, 0},
      {"naming no table", {here, here}, "/usr/bin/snmptrap", "qondel", {}, {1, 1}, std::nullopt, 0},
      {"one agent host of two", {elsewhere, here}, "/usr/bin/snmptrap", "qondel", {}, {0, 1}, std::nullopt, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    const int port = absent_agent::ClosedUdpPort();
    Listeners listeners(port);
    for (std::size_t i = 0; i < row.agents.size(); ++i) listeners.Add(row.agents[i], 4 + i);
    const Poller& first = listeners.devices[0]->poller;
    int exit_code = 0;
    if (row.program == nullptr) {
      SendDatagram(port, "not SNMP at all");
    } else {
      exit_code = Send(row.program, row.community, port, row.bindings).exit_code;
    }
    EXPECT_EQ(exit_code, row.exit_code);
    EXPECT_TRUE(Eventually([&] {
      uint64_t moved = row.dropped ? Dropped(first, *row.dropped) : 0;
      for (const auto& device : listeners.devices) moved += Passes(device->poller);
      return moved > 0;
    }));
    for (std::size_t i = 0; i < row.passes.size(); ++i) {
      EXPECT_EQ(Passes(listeners.devices[i]->poller), row.passes[i]) << "device " << i;
    }
    if (row.dropped) {
      EXPECT_EQ(Dropped(first, *row.dropped), 1u);
      // The listener's thread tells the drop just after counting it.
      EXPECT_TRUE(Eventually([&] {
        return listeners.Log().find(": dropped one from 127.0.0.1: ") != std::string::npos;
      })) << listeners.Log();
    } else {
      EXPECT_EQ(listeners.Log(), listeners.Opened(4));
    }
    if (!row.community.empty()) {
      EXPECT_EQ(listeners.Log().find(row.community), std::string::npos) << "a community in a line";
    }
  }
}

// Drops are told once per sender and cause; a storm starts one pass a second.
TEST(NotificationListener, RepeatsAreCountedToldOnceAndRateLimited) {
  const int port = absent_agent::ClosedUdpPort();
  Listeners listeners(port);
  const Poller& poller = listeners.Add("udp:127.0.0.1:161", 4).poller;
  for (int i = 0; i < 3; ++i) Send("/usr/bin/snmptrap", "other", port);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(Send("/usr/bin/snmpinform", "qondel", port).exit_code, 0) << "acknowledged even when too soon";
  ASSERT_TRUE(Eventually([&] { return Dropped(poller, NotificationDrop::kTooSoon) == 2; }));
  EXPECT_EQ(Dropped(poller, NotificationDrop::kWrongCredentials), 3u);
  EXPECT_EQ(Passes(poller), 1u) << "the clock stands still: one pass within the second";
  EXPECT_EQ(
      listeners.Log(),
      listeners.Opened(4) + "notifications at udp:127.0.0.1:" + std::to_string(port) +
          ": dropped one from 127.0.0.1: it carries no community or credentials of a device of its agent host\n"
          "notifications at udp:127.0.0.1:" +
          std::to_string(port) +
          ": dropped one from 127.0.0.1: its device started a pass on a notification less than a second before\n");
}

// The listener asks and tells a device without its own lock; a device leaving while it is told of
// a datagram (here, writing the drop's line as the first device) waits until that is done, so that
// the device may be destroyed as soon as it has left.
TEST(NotificationListener, ADeviceLeavesOnlyOnceTheDatagramUnderWayIsToldIt) {
  const int port = absent_agent::ClosedUdpPort();
  Listeners listeners(port);
  Listeners::Device device;
  std::atomic<int> lines{0};
  std::atomic<bool> telling{false}, leaving{false}, told{false};
  ListeningDevice listening{14, AgentHostAddresses("udp:127.0.0.1:161"), TableRoot(4), &device.poller,
                            [&](const std::string&) {
                              if (lines++ != 1) return;  // the opening's line, then the drop's
                              telling = true;
                              EXPECT_TRUE(Eventually([&] { return leaving.load(); }));
                              std::this_thread::sleep_for(50ms);  // for the leaving to come to its wait
                              told = true;
                            }};
  device.membership = NotificationHub::OfProcess().Join(listeners.address, std::move(listening));
  listeners.Add("udp:127.0.0.1:161", 5);  // stays: the listener outlives the leaving
  SendDatagram(port, "garbage");
  ASSERT_TRUE(Eventually([&] { return telling.load(); }));
  std::thread leave([&] {
    leaving = true;
    device.membership.reset();
    EXPECT_TRUE(told) << "left while the listener was telling it";
  });
  leave.join();
  EXPECT_EQ(Dropped(device.poller, NotificationDrop::kGarbage), 1u);
}

// The devices naming an address share one socket, opened with the first and closed with the last.
TEST(NotificationListener, OneSocketPerAddressWhileADeviceNamesIt) {
  const int port = absent_agent::ClosedUdpPort();
  Listeners listeners(port);
  for (int i = 0; i < 2; ++i) listeners.devices.push_back(std::make_unique<Listeners::Device>());
  const int before = OpenDescriptors();
  {
    listeners.Join(*listeners.devices[0], "udp:127.0.0.1:161", 4);
    const int with_one = OpenDescriptors();
    EXPECT_GT(with_one, before);
    listeners.Join(*listeners.devices[1], "udp:127.0.0.1:161", 5);
    EXPECT_EQ(OpenDescriptors(), with_one);
    listeners.devices[0]->membership.reset();
    EXPECT_TRUE(NotificationHub::OfProcess().TEST_has(listeners.address.text));
    listeners.devices[1]->membership.reset();
  }
  EXPECT_FALSE(NotificationHub::OfProcess().TEST_has("udp:127.0.0.1:" + std::to_string(port)));
  EXPECT_EQ(OpenDescriptors(), before);
}

// Each device joining or leaving tells what became of the address: opened by the first, closed by
// the last; one taken already is told by every device joining it, naming all that share it, and
// never told closed; once all have left, the next to join opens it again.
TEST(NotificationListener, OpeningClosingAndFailingAreToldByTheDevicesJoiningAndLeaving) {
  const int port = absent_agent::ClosedUdpPort();
  const std::string at = "notifications at udp:127.0.0.1:" + std::to_string(port) + ": ";
  const std::string in_use = "cannot listen: the address is in use";
  const std::string pause = "; the devices naming it poll on their pause\n";
  enum Step { kTake, kRelease, kJoin, kLeave };
  const struct {
    Step step;
    int device;  // at address 4 + device, its host id 14 + device
    std::string lines;
  } steps[] = {
      {kJoin, 0, at + "listening (device 14)\n"},
      {kJoin, 1, ""},
      {kLeave, 0, ""},
      {kLeave, 1, at + "closed (device 15 was the last naming it)\n"},
      {kTake, 0, ""},
      {kJoin, 0, at + in_use + " (device 14)" + pause},
      {kJoin, 1, at + in_use + " (devices 14, 15)" + pause},
      {kLeave, 0, ""},
      {kJoin, 2, at + in_use + " (devices 15, 16)" + pause},
      {kLeave, 1, ""},
      {kLeave, 2, ""},
      {kRelease, 0, ""},
      {kJoin, 1, at + "listening (device 15)\n"},
      {kLeave, 1, at + "closed (device 15 was the last naming it)\n"},
  };
  Listeners listeners(port);
  for (int i = 0; i < 3; ++i) listeners.devices.push_back(std::make_unique<Listeners::Device>());
  int taken = -1;
  std::size_t told = 0;
  for (std::size_t i = 0; i < std::size(steps); ++i) {
    const auto& step = steps[i];
    SCOPED_TRACE("step " + std::to_string(i));
    Listeners::Device& device = *listeners.devices[step.device];
    if (step.step == kTake) {
      taken = socket(AF_INET, SOCK_DGRAM, 0);
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      address.sin_port = htons(port);
      ASSERT_EQ(bind(taken, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    } else if (step.step == kRelease) {
      close(taken);
    } else if (step.step == kJoin) {
      listeners.Join(device, "udp:127.0.0.1:161", 4 + step.device);
      EXPECT_EQ(device.membership->open(), taken < 0);
    } else {
      device.membership.reset();
    }
    if (step.step == kRelease) taken = -1;
    const std::string log = listeners.Log();
    EXPECT_EQ(log.substr(told), step.lines);
    told = log.size();
  }
  if (geteuid() == 0) return;  // root may bind the privileged ports
  Listeners privileged(162);
  privileged.Add("udp:127.0.0.1:161", 4);
  EXPECT_EQ(privileged.Log(),
            "notifications at udp:127.0.0.1:162: cannot listen: binding it is not permitted (a port "
            "below 1024 needs the privilege) (device 14)" +
                pause);
}

// The simulator's notify command: its inform is acknowledged, and one with a wrong community is
// not; its trap and its SNMPv1 trap start the pass too, with the device's community only.
TEST(NotificationListener, TheSimulatorsNotificationsAreTakenAndItsWrongCommunityIsNot) {
  const struct {
    std::vector<std::string> options;
    int exit_code;
    uint64_t passes;
  } rows[] = {
      {{"--inform"}, 0, 1}, {{"--inform", "--community", "other"}, 1, 0}, {{}, 0, 1},
      {{"--v1"}, 0, 1},     {{"--v1", "--community", "other"}, 0, 0},
  };
  for (const auto& row : rows) {
    const int port = absent_agent::ClosedUdpPort();
    Listeners listeners(port);
    const Poller& poller = listeners.Add("udp:127.0.0.1:161", 4).poller;
    std::vector<std::string> argv = {"/bin/bash", CABINET_COMMAND, "notify", "--to",
                                     "udp:127.0.0.1:" + std::to_string(port)};
    argv.insert(argv.end(), row.options.begin(), row.options.end());
    EXPECT_EQ(RunProcess(argv).exit_code, row.exit_code);
    EXPECT_TRUE(Eventually([&] { return Passes(poller) + Dropped(poller, NotificationDrop::kWrongCredentials) > 0; }));
    EXPECT_EQ(Passes(poller), row.passes);
  }
}

// A clock whose pauses only a notification or the stop ends: a second pass proves the notification.
class NotifiedOnlyClock final : public PollClock {
 public:
  Steady::time_point Now() override { return Steady::now(); }
  int WaitUntil(pollfd* descriptors, nfds_t count, Steady::time_point deadline) override {
    return PollUntil(descriptors, count, deadline);
  }
  std::time_t CalendarSecond() override { return std::time(nullptr); }
  bool Pause(std::chrono::milliseconds, SamplingStop& stop) override { return stop.WaitFor(24h); }
};

struct QuietTarget : PollTarget {
  void StampSampleTime(const boost::posix_time::ptime&) override {}
  void Store(const WalkSink::Columns&) override {}
  void Log(const std::string&) override {}
};

// A poller walking the table at `address` of an agent on its sampling thread, listening at a
// loopback port; its first pass runs at once, and each later one only on a notification.
class WalkingListener {
 public:
  WalkingListener(const std::string& agent, long repetitions, std::shared_ptr<const AccessSettings> access = nullptr,
                  int port = absent_agent::ClosedUdpPort(), oid address = 4)
      : aim_{12, agent, TableRoot(address), 1397}, port_(port) {
    if (access) poller_.UseAccess(std::move(access));
    poller_.SetMaxRepetitions(repetitions);
    thread_.emplace(
        [this] {
          poller_.Run([this] {
            if (poller_.Pass(aim_, target_) == Poller::Walked::kComplete) ++complete_;
          });
        },
        kSamplingStackBytes);
    membership_ = NotificationHub::OfProcess().Join(
        *ReadNotificationAddress("udp:127.0.0.1:" + std::to_string(port_)),
        {12, AgentHostAddresses(agent), TableRoot(address), &poller_, [](const std::string&) {}});
  }
  ~WalkingListener() { Stop(); }

  int port() const { return port_; }
  int complete() const { return complete_.load(); }
  Poller& poller() { return poller_; }
  void Stop() {
    poller_.Stop();
    thread_->join();
  }

 private:
  NotifiedOnlyClock clock_;
  NetSnmpOpener opener_;
  Poller poller_{clock_, opener_};
  const PassAim aim_;
  QuietTarget target_;
  std::atomic<int> complete_{0};
  const int port_;
  std::optional<SamplingThread> thread_;
  // Left first: the listener may reach the poller until then.
  std::unique_ptr<NotificationMembership> membership_;
};

// Beside a device at the same address whose agent never answers, as a silent cabinet's would.
TEST(NotificationListener, AnInformStartsTheNextWalkOfTheRealAgentInBothShapes) {
  CabinetAgent agent;
  const absent_agent::BlackHole hole;
  for (const long repetitions : {0L, 50L}) {
    SCOPED_TRACE(repetitions);
    WalkingListener walking(agent.address(), repetitions);
    WalkingListener silent(hole.address(), repetitions, nullptr, walking.port(), 5);
    ASSERT_TRUE(Eventually([&] { return walking.complete() == 1; }));
    EXPECT_EQ(
        Send("/usr/bin/snmpinform", "qondel", walking.port(), {"1.3.6.1.4.1.61333.1.1.4.0.324", "s", "1"}).exit_code,
        0);
    EXPECT_TRUE(Eventually([&] { return walking.complete() == 2; }));
    walking.Stop();
    silent.Stop();
    EXPECT_EQ(walking.poller().Figures().passes, 2u);
    EXPECT_EQ(silent.complete(), 0);
  }
}

std::string Hex(const std::string& bytes) {
  std::string hex = "0x";
  for (const unsigned char byte : bytes) {
    static const char digits[] = "0123456789abcdef";
    hex += digits[byte >> 4];
    hex += digits[byte & 15];
  }
  return hex;
}

std::shared_ptr<const AccessSettings> Access(const char* json) {
  return std::make_shared<const AccessSettings>(std::get<AccessSettings>(ReadAccessSettings(ParseJson(json))));
}

// An SNMPv3 device at authPriv or authNoPriv: a trap sent as its agent's engine, or an inform,
// authenticated with its user's keys at its level starts its next walk; wrong keys, a lower level,
// a v2c community or an SNMPv1 trap with it do not, and are counted. Beside it at the same address, a device of the
// same user whose agent never answers.
TEST(NotificationListener, SnmpV3NotificationsAuthenticateWithTheDevicesUser) {
  CabinetAgent::Options options;
  options.v3_users = {"poller:SHA:authphrase1:AES:privphrase1", "watcher:SHA:watchphrase1"};
  CabinetAgent agent(options);
  const absent_agent::BlackHole hole;
  const auto auth_priv =
      Access(R"({"snmp_version":"3","security_name":"poller","security_level":"authPriv","auth_protocol":"SHA",)"
             R"("auth_passphrase":"authphrase1","priv_protocol":"AES","priv_passphrase":"privphrase1"})");
  const auto auth_no_priv =
      Access(R"({"snmp_version":"3","security_name":"watcher","security_level":"authNoPriv","auth_protocol":"SHA",)"
             R"("auth_passphrase":"watchphrase1"})");
  const std::vector<std::string> good = {"-v3", "-u",          "poller", "-l",  "authPriv", "-a",         "SHA",
                                         "-A",  "authphrase1", "-x",     "AES", "-X",       "privphrase1"};
  std::vector<std::string> wrong_priv = good;
  wrong_priv.back() = "privphrase2";
  const std::vector<std::string> auth_only = {"-v3", "-u",  "poller", "-l",         "authNoPriv",
                                              "-a",  "SHA", "-A",     "authphrase1"};
  const std::vector<std::string> watcher = {"-v3", "-u",  "watcher", "-l",          "authNoPriv",
                                            "-a",  "SHA", "-A",      "watchphrase1"};
  const std::vector<std::string> watcher_no_auth = {"-v3", "-u", "watcher", "-l", "noAuthNoPriv"};
  const struct {
    const char* what;
    const std::shared_ptr<const AccessSettings>& access;
    long repetitions;
    const char* program;
    std::vector<std::string> security;
    bool as_agent;  // a trap, sent as the agent's engine
    int exit_code;
    int walks;
    bool v1 = false;  // an SNMPv1 Trap-PDU: enterprise, agent address and trap numbers instead
  } rows[] = {
      {"inform, one binding a request", auth_priv, 0, "/usr/bin/snmpinform", good, false, 0, 2},
      {"inform, bulk", auth_priv, 50, "/usr/bin/snmpinform", good, false, 0, 2},
      {"trap, bulk", auth_priv, 50, "/usr/bin/snmptrap", good, true, 0, 2},
      {"inform, wrong priv passphrase", auth_priv, 50, "/usr/bin/snmpinform", wrong_priv, false, 1, 1},
      {"inform below the device's level", auth_priv, 50, "/usr/bin/snmpinform", auth_only, false, 1, 1},
      {"inform, v2c community", auth_priv, 50, "/usr/bin/snmpinform", {"-v2c", "-c", "qondel"}, false, 1, 1},
      {"authNoPriv: inform, one binding a request", auth_no_priv, 0, "/usr/bin/snmpinform", watcher, false, 0, 2},
      {"authNoPriv: trap, bulk", auth_no_priv, 50, "/usr/bin/snmptrap", watcher, true, 0, 2},
      {"authNoPriv: inform below its level", auth_no_priv, 50, "/usr/bin/snmpinform", watcher_no_auth, false, 1, 1},
      {"SNMPv1 trap, v2c community", auth_priv, 50, "/usr/bin/snmptrap", {"-v1", "-c", "qondel"}, false, 0, 1, true},
      {"authNoPriv: SNMPv1 trap", auth_no_priv, 0, "/usr/bin/snmptrap", {"-v1", "-c", "qondel"}, false, 0, 1, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    WalkingListener walking(agent.address(), row.repetitions, row.access);
    WalkingListener silent(hole.address(), row.repetitions, row.access, walking.port(), 5);
    Poller& poller = walking.poller();
    ASSERT_TRUE(Eventually([&] { return walking.complete() == 1; }));
    std::vector<std::string> argv = {row.program};
    argv.insert(argv.end(), row.security.begin(), row.security.end());
    if (row.as_agent) {
      argv.push_back("-e");
      argv.push_back(Hex(poller.NotificationUserNow()->agent_engine_id));
    }
    // An acknowledgement comes as soon as the listener has read the inform, so a long wait for one
    // costs nothing; a refusal is the lack of one, waited for briefly.
    for (const char* tail : {"-r0", row.exit_code == 0 ? "-t5" : "-t1", "-Ln"}) argv.push_back(tail);
    argv.push_back("127.0.0.1:" + std::to_string(walking.port()));
    const std::vector<std::string> trap = row.v1
                                              ? std::vector<std::string>{"1.3.6.1.4.1.61333", "127.0.0.1", "6", "1", ""}
                                              : std::vector<std::string>{"", kColdStart};
    argv.insert(argv.end(), trap.begin(), trap.end());
    const ProcessResult sent = RunClient(argv);
    EXPECT_EQ(sent.exit_code, row.exit_code) << sent.out << sent.err;
    EXPECT_TRUE(Eventually([&] {
      return walking.complete() == row.walks &&
             (row.walks == 2 || Dropped(poller, NotificationDrop::kWrongCredentials) > 0);
    })) << "dropped: "
        << ::testing::PrintToString(poller.Figures().notifications.dropped);
    walking.Stop();
    silent.Stop();
    EXPECT_EQ(walking.complete(), row.walks);
    EXPECT_EQ(silent.complete(), 0);
    EXPECT_EQ(Dropped(poller, NotificationDrop::kGarbage), 0u) << "an inform's engine discovery is no garbage";
  }
}

// A thousand devices at one address, behind four agents of one host: a trap naming address 7's
// table starts the passes of the four devices at address 7 only; garbage counts at all of them.
TEST(NotificationListener, AThousandDevicesShareOneListener) {
  const int port = absent_agent::ClosedUdpPort();
  Listeners listeners(port);
  constexpr int kDevices = 1000, kAddresses = 250;
  for (int i = 0; i < kDevices; ++i) {
    listeners.Add("udp:127.0.0.1:" + std::to_string(20000 + i / kAddresses), i % kAddresses);
  }
  EXPECT_EQ(Send("/usr/bin/snmpinform", "qondel", port, {"1.3.6.1.4.1.61333.1.1.7.0.324", "s", "1"}).exit_code, 0);
  SendDatagram(port, "garbage");
  const Poller& last = listeners.devices.back()->poller;
  ASSERT_TRUE(Eventually([&] { return Dropped(last, NotificationDrop::kGarbage) == 1; }));
  for (int i = 0; i < kDevices; ++i) {
    const Poller& poller = listeners.devices[i]->poller;
    EXPECT_EQ(Passes(poller), i % kAddresses == 7 ? 1u : 0u) << i;
    EXPECT_EQ(Dropped(poller, NotificationDrop::kGarbage), 1u) << i;
  }
}

}  // namespace
}  // namespace qiraoid
