// The stand-in host's own choices: the time layout, signal transitions and history files.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "standin_host/standin_host.h"
#include "tests/support/test_device.h"

namespace {

TEST(StandinHost, TimeIsYearLittleEndianThenMonthDayHourMinuteSecond) {
  const auto time =
      boost::posix_time::ptime(boost::gregorian::date(2026, 12, 10), boost::posix_time::time_duration(4, 5, 6));
  const ttime stamp = get_ttime(time);
  const std::string bytes(reinterpret_cast<const char*>(&stamp), sizeof stamp);
  // 2026 is 0x07EA, so the year is EA 07; the other five fields take one byte each.
  EXPECT_EQ(bytes, std::string("\xea\x07\x0c\x0a\x04\x05\x06", 7));
  // A default ptime is not_a_date_time, which has no calendar fields to read; it must give seven
  // zero bytes.
  const ttime none = get_ttime(boost::posix_time::ptime());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&none), 7), std::string(7, '\0'));
}

TEST(StandinHost, InitReadsTheAgentAndTheDeviceAddress) {
  TestDevice device;
  EXPECT_EQ(device.Init({}, 7, ParseJson(R"({"agent":"udp:127.0.0.1:1161","address":5})")), 0);
  // The id is Init's second argument, 7, and not the address, 5.
  EXPECT_EQ(device.DataId(), 7u);
  EXPECT_EQ(device.Init({}, 7, ParseJson(R"({"address":256})")), -1);
  EXPECT_EQ(device.Init({}, 7, ParseJson(R"({"address":"4"})")), -1);
}

// Records the ids and records it is given, as a run's history store is given them.
class RecordingKeeper : public standin::HistoryKeeper {
 public:
  // Keeps copies in call order, so both lists can be compared after the rounds.
  void Store(uint32_t device_id, const std::string& record) override {
    ids.push_back(device_id);
    records.push_back(record);
  }
  std::vector<uint32_t> ids;
  std::vector<std::string> records;
};

TEST(StandinHost, HistoryKeeperIsGivenEveryStoredRecord) {
  RecordingKeeper keeper;
  standin::SetHistoryKeeper(&keeper);
  TestDevice device;
  InitHostSide(device, 31);
  testing::internal::CaptureStdout();
  // The stamp counts whole seconds, so two quick rounds may carry the same time. The different
  // column values are what make the records differ.
  device.SetColumn(2, 1.5f);
  device.RoundDone();
  device.SetColumn(2, 2.5f);
  device.RoundDone();
  testing::internal::GetCapturedStdout();
  // The host holds a pointer to a local. It is taken back before the ASSERT below, which could
  // leave the test early.
  standin::SetHistoryKeeper(nullptr);

  const auto stored = standin::HistoryOf(device);
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_NE(stored[0], stored[1]);
  // One id for each stored record, in step with the records.
  EXPECT_EQ(keeper.ids, (std::vector<uint32_t>{31, 31}));
  EXPECT_EQ(keeper.records, stored);
}

}  // namespace
