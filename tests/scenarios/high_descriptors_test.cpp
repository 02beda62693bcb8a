// A host that already holds more than a thousand descriptors, as one with other plug-ins does:
// every session's socket is then numbered above 1024, past a plain select() set, and the devices
// still walk (the session keeps its socket in the library's large descriptor sets and waits with
// poll), in v2c and SNMPv3 authPriv, in both shapes, and a refused agent is still told as refused.
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "standin_host/standin_host.h"
#include "tests/support/absent_agent.h"
#include "tests/support/access_crossing.h"
#include "tests/support/cabinet_agent.h"
#include "tests/support/log_lines.h"
#include "tests/support/probe_pass.h"
#include "tests/support/qiraoid_probe.h"
#include "tests/support/test_device.h"

namespace {

using ::testing::HasSubstr;

constexpr int kHeld = 1100;  // descriptors the host holds before its devices start

// qemu-user 7.2, which runs the armhf suite, writes the offender address of an ICMP error read
// from the error queue 4 KiB off its buffer, into the caller's stack; on armhf the refused agent,
// whose port unreachable errors those are, is left out (a native run has it).
#if defined(__arm__)
constexpr bool kBesideARefusedAgent = false;
#else
constexpr bool kBesideARefusedAgent = true;
#endif

// Holds descriptors until the lowest free one is above kHeld; closes them when destroyed.
class HeldDescriptors {
 public:
  HeldDescriptors() {
    for (;;) {
      const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
      if (fd < 0) break;
      held_.push_back(fd);
      if (fd >= kHeld) break;
    }
  }
  ~HeldDescriptors() {
    for (const int fd : held_) ::close(fd);
  }
  // The number the next descriptor would get.
  static int LowestFree() {
    const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ::close(fd);
    return fd;
  }

 private:
  std::vector<int> held_;
};


std::unique_ptr<QiraoidProbe> Device(unsigned id, const std::string& agent, const char* access, long repetitions) {
  auto device = std::make_unique<QiraoidProbe>();
  InitHostSide(*device, id, R"({"agent":")" + agent + R"(","address":4})");
  device->ReadAccess(ParseJson(std::string(R"({"timeout_seconds":"2","retries":1,)") + access + "}"));
  device->AskForRepetitions(repetitions);
  return device;
}

TEST(HighDescriptors, DevicesWalkWithTheirSocketsAbove1024) {
  rlimit limit{};
  ::getrlimit(RLIMIT_NOFILE, &limit);
  if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < kHeld + 100) GTEST_SKIP() << "descriptor limit too low";
  const rlimit raised{limit.rlim_max, limit.rlim_max};
  ::setrlimit(RLIMIT_NOFILE, &raised);

  CabinetAgent cabinet({{4}, true, "qondel", {access_crossing::kBobUser}}, "4.1 1.5\n4.2 2.5\n");
  const std::string closed = absent_agent::LoopbackAddress(AF_INET, absent_agent::ClosedUdpPort());
  {
    const HeldDescriptors held;
    ASSERT_GT(HeldDescriptors::LowestFree(), kHeld);
    unsigned id = 12;
    for (const auto& row : access_crossing::VersionsAndShapes(100)) {
      auto live = Device(id++, cabinet.address(), row.access, row.repetitions);
      auto refused = Device(id++, closed, row.access, row.repetitions);
      for (int pass = 0; pass < 2; ++pass) {
        std::string log;
        if (kBesideARefusedAgent) {
          EXPECT_EQ(PassLogged(*refused, &log), 0u) << row.what;
          if (pass == 0) {
            EXPECT_THAT(log, HasSubstr("failing: nothing listens at " + closed)) << row.what;
          }
        }
        EXPECT_EQ(PassLogged(*live, &log), 1u) << row.what << "\n" << log;
        EXPECT_EQ(live->Column(2), 2.5f) << row.what;
      }
    }
  }
  ::setrlimit(RLIMIT_NOFILE, &limit);
}

}  // namespace
