// The cabinet device's construction, its idle operations and its sampling thread's life.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "device/cabinet_table.h"
#include "snmp/notify/notification_hub.h"
#include "standin_host/standin_host.h"
#include "tests/support/open_descriptors.h"
#include "tests/support/qiraoid_probe.h"
#include "tests/support/test_device.h"

namespace {

TEST(QiraoidDevice, ConstructionPreparesTheSessionTemplate) {
  QiraoidProbe device;
  EXPECT_EQ(device.DeviceType(), "snmp_qiraoid");
  const netsnmp_session session = device.TEST_poller().TEST_SessionTemplate();
  EXPECT_EQ(session.version, SNMP_VERSION_2c);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(session.community), session.community_len), "qondel");
  EXPECT_EQ(session.community_len, 6u);
  EXPECT_EQ(session.timeout, 10000000);
  EXPECT_EQ(session.retries, 1);
  EXPECT_EQ(device.TEST_poller().TEST_max_repetitions(), 0) << "one binding per request until appSetting asks for more";
  EXPECT_EQ(device.RecordBytes(), std::string(5599, '\0'));
  unsigned char byte = 0;
  EXPECT_EQ(device.RefreshStatus(), 0);
  EXPECT_EQ(device.process_data(3, &byte, 1), 0);
  EXPECT_EQ(device.process_data(-1, nullptr, -5), 0);
}

// Each device address has its own table below the enterprise's, the address in the tenth place.
TEST(QiraoidDevice, TableRootNamesTheDeviceAddress) {
  const struct {
    oid address;
    std::vector<oid> root;
  } rows[] = {
      {4, {1, 3, 6, 1, 4, 1, 61333, 1, 1, 4, 0}},
      {7, {1, 3, 6, 1, 4, 1, 61333, 1, 1, 7, 0}},
      {255, {1, 3, 6, 1, 4, 1, 61333, 1, 1, 255, 0}},
  };
  for (const auto& row : rows) EXPECT_EQ(CabinetTableRoot(row.address), row.root) << row.address;
}

// Without an agent address a pass only logs; the thread starts once, however often the host
// calls InitSetting, and deleting the device stops it during its pause.
TEST(QiraoidDevice, ThreadStartsOnceAndStopsOnDelete) {
  auto* device = new QiraoidProbe;
  InitHostSide(*device, 21);
  testing::internal::CaptureStdout();
  EXPECT_EQ(device->InitSetting(ParseJson(R"({"appSetting":{"b_mode":"2"}})")), 1);
  EXPECT_EQ(device->RecordBytes().substr(0, 4), std::string("\x15\0\0\0", 4));
  EXPECT_EQ(device->InitSetting(ParseJson(R"({"appSetting":{"b_mode":"1"}})")), 1);
  EXPECT_EQ(device->b_mode_, 1);
  delete device;
  const std::string log = testing::internal::GetCapturedStdout();
  // One thread made at most one pass before the stop: each pass logs once.
  size_t passes = 0;
  for (size_t at = log.find("SNMP_QIRAOID::do_sample"); at != std::string::npos;
       at = log.find("SNMP_QIRAOID::do_sample", at + 1)) {
    ++passes;
  }
  EXPECT_LE(passes, 1u);
  EXPECT_EQ(log.find("rvSize"), std::string::npos);
}

// max_repetitions comes as a number or as text, like b_mode; anything but a whole number from 1
// to 100 is refused with one line naming the device and the value, and one binding is asked for.
TEST(QiraoidDevice, MaxRepetitionsIsReadOrRefusedWithOneLine) {
  const struct {
    const char* setting;
    long expected;
    const char* refused;  // the value as the line names it; null when accepted
  } rows[] = {
      {"10", 10, nullptr}, {"\"100\"", 100, nullptr}, {"1", 1, nullptr},   {"0", 0, "0"},
      {"101", 0, "101"},   {"\"abc\"", 0, "\"abc\""}, {"{}", 0, "{}"},     {"[]", 0, "[]"},
      {"1.5", 0, "1.5"},   {"\"-5\"", 0, "\"-5\""},   {"true", 0, "true"},
  };
  for (const auto& row : rows) {
    QiraoidProbe device;
    InitHostSide(device, 12);
    device.AskForRepetitions(50);
    testing::internal::CaptureStdout();
    device.InitSetting(ParseJson(std::string(R"({"appSetting":{"max_repetitions":)") + row.setting + "}}"));
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(device.TEST_poller().TEST_max_repetitions(), row.expected) << row.setting;
    const bool logged =
        log.find("device 12: max_repetitions " + std::string(row.refused ? row.refused : "")) != std::string::npos;
    EXPECT_EQ(logged, row.refused != nullptr) << row.setting << "\n" << log;
  }
  QiraoidProbe device;
  InitHostSide(device, 12);
  device.AskForRepetitions(50);
  testing::internal::CaptureStdout();
  device.InitSetting(ParseJson(R"({"appSetting":{"b_mode":"2"}})"));
  EXPECT_EQ(testing::internal::GetCapturedStdout().find("max_repetitions"), std::string::npos);
  EXPECT_EQ(device.TEST_poller().TEST_max_repetitions(), 50) << "a missing key changes nothing";
}

TEST(QiraoidDevice, DeviceNeverInitialisedIsDeletedCleanly) {
  auto* device = new QiraoidProbe;
  delete device;
}

// Without notification_listen a device opens no descriptor and writes no line of it; with it, it
// listens at the address it names, moves when the key changes, and stops when the key goes or is
// refused, each opening and closing told.
TEST(QiraoidDevice, ListensOnlyWhileTheKeyNamesAnAddress) {
  const std::string a = "udp:127.0.0.1:27161", b = "udp:127.0.0.1:27162";
  const std::string opened = ": listening (device 21)\n", closed = ": closed (device 21 was the last naming it)\n";
  const auto& hub = qiraoid::NotificationHub::OfProcess();
  const struct {
    std::string app;
    std::string listening;  // the address listened at afterwards; empty: none
    bool refused;
    std::string lines;  // of the notifications
  } steps[] = {
      {R"({"b_mode":"2"})", "", false, ""},
      {R"({"notification_listen":")" + a + R"("})", a, false, "notifications at " + a + opened},
      {R"({"notification_listen":")" + b + R"("})", b, false,
       "notifications at " + a + closed + "notifications at " + b + opened},
      {R"({"notification_listen":"udp:cabinet:162"})", "", true, "notifications at " + b + closed},
      {R"({"notification_listen":")" + a + R"("})", a, false, "notifications at " + a + opened},
      {R"({"b_mode":"2"})", "", false, "notifications at " + a + closed},
  };
  QiraoidProbe device;  // no agent: its passes are not tried, so open nothing
  InitHostSide(device, 21);
  const int before = OpenDescriptors();
  for (const auto& step : steps) {
    SCOPED_TRACE(step.app);
    testing::internal::CaptureStdout();
    device.InitSetting(ParseJson(R"({"appSetting":)" + step.app + "}"));
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(hub.TEST_has(a), step.listening == a);
    EXPECT_EQ(hub.TEST_has(b), step.listening == b);
    EXPECT_EQ(device.DriverFigures().notifications.listening, !step.listening.empty());
    EXPECT_EQ(device.DriverFigures().notifications.open, !step.listening.empty());
    if (step.listening.empty()) {
      EXPECT_EQ(OpenDescriptors(), before);
    }
    EXPECT_EQ(log.find("device 21: notification_listen \"udp:cabinet:162\" refused (a UDP address to listen at: ") !=
                  std::string::npos,
              step.refused)
        << log;
    std::string lines;
    for (std::size_t at = 0, end; (end = log.find('\n', at)) != std::string::npos; at = end + 1) {
      if (log.compare(at, 17, "notifications at ") == 0) lines += log.substr(at, end + 1 - at);
    }
    EXPECT_EQ(lines, step.lines) << log;
  }
}

// An address another socket holds is told once, and the device's figures say it does not listen.
TEST(QiraoidDevice, AnAddressTakenShowsTheDeviceNotListening) {
  const int taken = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(bind(taken, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(getsockname(taken, reinterpret_cast<sockaddr*>(&address), &length), 0);
  const std::string where = "udp:127.0.0.1:" + std::to_string(ntohs(address.sin_port));
  {
    QiraoidProbe device;
    InitHostSide(device, 22);
    testing::internal::CaptureStdout();
    device.InitSetting(ParseJson(R"({"appSetting":{"notification_listen":")" + where + R"("}})"));
    const std::string log = testing::internal::GetCapturedStdout();  // the sampling thread may write too
    EXPECT_NE(
        log.find("notifications at " + where +
                 ": cannot listen: the address is in use (device 22); the devices naming it poll on their pause\n"),
        std::string::npos)
        << log;
    EXPECT_TRUE(device.DriverFigures().notifications.listening);
    EXPECT_FALSE(device.DriverFigures().notifications.open);
  }
  close(taken);
}

}  // namespace
