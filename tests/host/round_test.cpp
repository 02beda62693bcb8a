// Round completion and cache loads of the uniform data device, seen from the stand-in host.
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "standin_host/standin_host.h"
#include "tests/support/test_device.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Keeps the order in which the host lists its calls, so an ElementsAre on the result checks
// sequence and count as well as presence.
std::vector<std::string> CallNames(const ZRMVDevice& device) {
  std::vector<std::string> names;
  for (const auto& call : standin::CallsOf(device)) names.push_back(call.name);
  return names;
}

// Looks at the first call of that name only. An empty result can mean a call without arguments or
// no call at all, so tests check CallNames too where that matters.
std::vector<std::string> ArgsOf(const ZRMVDevice& device, const std::string& name) {
  for (const auto& call : standin::CallsOf(device)) {
    if (call.name == name) return call.args;
  }
  return {};
}

std::string Hex(const std::string& bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string text;
  // The byte has to be unsigned: where plain char is signed, 0x80 would be negative and the shift
  // would index before the table. As unsigned it gives 128 >> 4 = 8 and 128 & 15 = 0, hence "80".
  for (unsigned char byte : bytes) {
    if (!text.empty()) text += ' ';
    text += digits[byte >> 4];
    text += digits[byte & 15];
  }
  return text;
}

// Copies the raw bytes of the stamp, which makes them comparable with the record's tail from
// offset 5592 on.
std::string TimeBytes(boost::posix_time::ptime time) {
  const ttime stamp = get_ttime(time);
  return std::string(reinterpret_cast<const char*>(&stamp), sizeof stamp);
}

class RoundTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitHostSide(device, 12);
    // Drops whatever the setup logged, so each test's call list starts empty.
    standin::ClearCalls();
  }
  // The listener is set for the whole host, not per device, and may be a local of the test body.
  // Clearing it here also covers a body that an ASSERT left early.
  void TearDown() override { standin::SetListener(nullptr); }

  TestDevice device;
};

TEST_F(RoundTest, FreshDeviceAnswersItsIdentityAndHoldsZeroes) {
  // A second device that never went through InitHostSide: its record is zero throughout, the id
  // included, while the fixture's device already answers 12.
  TestDevice fresh;
  EXPECT_EQ(fresh.RecordBytes(), std::string(5599, '\0'));
  EXPECT_FALSE(fresh.data_ready_);
  EXPECT_EQ(fresh.b_mode_, 1);
  EXPECT_EQ(device.DataId(), 12u);
  EXPECT_THROW(device.Get_Value(0, "x"), std::out_of_range);
  device.RoundDone();
  // The try block is needed for the message, since EXPECT_THROW compares the type only. Get_Value
  // throws here even though a round has completed.
  try {
    device.Get_Value(3, "any");
    FAIL() << "Get_Value returned";
  } catch (const std::out_of_range& error) {
    EXPECT_STREQ(error.what(), "数据未就绪");
  }
  EXPECT_EQ(device.GetChildVDevice(0), nullptr);
  EXPECT_EQ(device.GetChildVDevice(7), nullptr);
  EXPECT_TRUE(device.GetAllChildVDevices().empty());
}

TEST_F(RoundTest, RoundCallsTheHostInOrderWithItsArguments) {
  testing::internal::CaptureStdout();
  device.RoundDone();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "rvSize is 0\n");

  // No check callback is set, so no CheckThresholdBool stands between Reset and the batch check.
  EXPECT_THAT(CallNames(device),
              ElementsAre("get_ttime", "SendSP", "Reset", "DoBatchCheckThreshold", "SaveDeviceHistory"));
  EXPECT_THAT(ArgsOf(device, "SendSP"), ElementsAre("0", "5599", "false"));
  EXPECT_THAT(ArgsOf(device, "DoBatchCheckThreshold"), ElementsAre("0"));
  EXPECT_THAT(ArgsOf(device, "SaveDeviceHistory"), ElementsAre("5599"));
  EXPECT_TRUE(device.data_ready_);
  EXPECT_FALSE(device.alarm_changed_);
  EXPECT_EQ(device.signal_no_, 1);

  const auto published = standin::PublishedOf(device);
  const auto stored = standin::HistoryOf(device);
  ASSERT_EQ(published.size(), 1u);
  EXPECT_EQ(published, stored);  // the record sent and the record stored are the same bytes
  // The id takes 4 bytes and the 1397 floats take 5588, so the time starts at 5592 and its 7 bytes
  // end the record at 5599.
  EXPECT_EQ(published[0].substr(5592), TimeBytes(device.sample_time_));
}

TEST_F(RoundTest, AlarmTransitionsAreCountedCheckedAndCleared) {
  // Runs inside the round after Reset, so its first two expectations show that the counter and the
  // flag were set back before any check.
  device.on_check = [](TestDevice& d) {
    EXPECT_EQ(d.signal_no_, 1);
    EXPECT_FALSE(d.alarm_changed_);
    d.Report("a", true);
    d.Report("b", false);  // no change from the cleared start: no rule
    d.Report("c", true);
  };
  // Set beforehand so that a round which failed to clear the flag would be caught in the callback.
  device.alarm_changed_ = true;
  testing::internal::CaptureStdout();
  device.RoundDone();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "rvSize is 2\n");
  EXPECT_THAT(ArgsOf(device, "DoBatchCheckThreshold"), ElementsAre("2"));
  EXPECT_THAT(CallNames(device), ElementsAre("get_ttime", "SendSP", "Reset", "CheckThresholdBool", "CheckThresholdBool",
                                             "CheckThresholdBool", "DoBatchCheckThreshold", "SaveDeviceHistory"));
  EXPECT_TRUE(device.alarm_changed_);
  EXPECT_TRUE(device.rule_values_.empty());
  // The number starts at 1 and moves on with each Report, changed or not: 1 + 3 = 4. Only "a" and
  // "c" made rules, hence the batch of 2.
  EXPECT_EQ(device.signal_no_, 4);

  // The same states again are no transitions: the round reports no change.
  testing::internal::CaptureStdout();
  // The same callback runs again, and its expectation of signal_no_ 1 also proves that the counter
  // restarts with each round.
  device.RoundDone();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "rvSize is 0\n");
  EXPECT_FALSE(device.alarm_changed_);
}

TEST_F(RoundTest, RecordBytesFollowTheLittleEndianLayout) {
  device.InitSetting(ParseJson("{}"));
  device.SetColumn(1, 230.5f);
  device.SetColumn(1397, 1.0f);
  const std::string bytes = device.RecordBytes();
  // 12 is 0C 00 00 00, and 230.5f is 0x43668000, stored low byte first. Column n lies at 4 + (n -
  // 1) * 4, so column 1 follows the id directly.
  EXPECT_EQ(Hex(bytes.substr(0, 8)), "0C 00 00 00 00 80 66 43");
  // Column 1397 lies at 4 + 1396 * 4 = 5588, the last float before the time; 1.0f is 0x3F800000.
  EXPECT_EQ(Hex(bytes.substr(5588, 4)), "00 00 80 3F");
}

TEST_F(RoundTest, WrongCacheImagesAreRefusedAndChangeNothing) {
  // A completed round empties this list, so the seeded entry shows whether a refused load ran one
  // anyway.
  device.rule_values_.push_back(rule_value{});
  const std::string before = device.RecordBytes();
  // As long as the longest row claims, so no row points past the buffer. The 0x11 filling would
  // show up in the record if any of it were copied.
  const std::string image(5600, '\x11');
  // Each row breaks one condition. The null pointer comes with the right length, so the length
  // check alone cannot refuse it.
  const struct {
    const char* what;
    const unsigned char* data;
    int len;
  } rows[] = {
      {"5598 bytes", reinterpret_cast<const unsigned char*>(image.data()), 5598},
      {"5600 bytes", reinterpret_cast<const unsigned char*>(image.data()), 5600},
      {"negative length", reinterpret_cast<const unsigned char*>(image.data()), -5599},
      {"empty", reinterpret_cast<const unsigned char*>(image.data()), 0},
      {"null pointer", nullptr, 5599},
  };
  testing::internal::CaptureStdout();
  for (const auto& row : rows) {
    EXPECT_EQ(device.LoadFromCache(row.data, row.len), 0) << row.what;
  }
  EXPECT_EQ(device.LoadFromCache(std::string(5598, '\0')), 0);
  // A round prints its rvSize line, so empty output means that none was started.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(device.RecordBytes(), before);
  EXPECT_FALSE(device.data_ready_);
  EXPECT_EQ(device.rule_values_.size(), 1u);
  EXPECT_TRUE(standin::CallsOf(device).empty());
}

TEST_F(RoundTest, CacheImageReplacesTheRecordAndCompletesARoundWithTheCurrentTime) {
  std::string image(5599, '\0');
  // The pattern changes from byte to byte, so a shifted copy is noticed. It begins 00 07 0E 15,
  // which is not id 12.
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<char>(i * 7);
  testing::internal::CaptureStdout();
  EXPECT_EQ(device.LoadFromCache(image), 1);
  testing::internal::GetCapturedStdout();
  const std::string record = device.RecordBytes();
  EXPECT_EQ(record.substr(0, 5592), image.substr(0, 5592));  // a foreign device id included
  EXPECT_EQ(record.substr(5592), TimeBytes(device.sample_time_));
  // The image's year bytes are E8 EF, or 61416, so the current time cannot equal them by chance.
  EXPECT_NE(record.substr(5592), image.substr(5592));
  EXPECT_TRUE(device.data_ready_);
  EXPECT_EQ(standin::PublishedOf(device).at(0), record);

  // Every byte of the string form counts, embedded zero bytes included.
  testing::internal::CaptureStdout();
  EXPECT_EQ(device.LoadFromCache(std::string(5599, '\0')), 1);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(device.RecordBytes().substr(0, 5592), std::string(5592, '\0'));
}

// A host callback made inside a round that asks the same device for another round must not
// deadlock; the second round runs after the first, on the same thread.
TEST_F(RoundTest, CacheLoadFromInsideARoundRunsAfterIt) {
  struct Reloader : standin::HostListener {
    TestDevice* device;
    std::string image;
    int result = -1;
    void OnPublished(ZRMVDevice&, const std::string&) override {
      // Loads once only: -1 means not yet called. Without this test the second round's publishing
      // would load again, and so on without end.
      if (result == -1) result = device->LoadFromCache(image);
    }
  } reloader;
  reloader.device = &device;
  reloader.image = std::string(5599, '\0');
  const float loaded = 42.0f;
  // Offset 4 is column 1, right behind the id.
  std::memcpy(&reloader.image[4], &loaded, sizeof loaded);
  standin::SetListener(&reloader);

  testing::internal::CaptureStdout();
  device.RoundDone();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "rvSize is 0\nrvSize is 0\n");
  // The load answers 1 from inside the callback, before its own round has run; the call list below
  // shows that round after the first one's SaveDeviceHistory.
  EXPECT_EQ(reloader.result, 1);
  EXPECT_THAT(CallNames(device),
              ElementsAre("get_ttime", "SendSP", "Reset", "DoBatchCheckThreshold", "SaveDeviceHistory", "get_ttime",
                          "SendSP", "Reset", "DoBatchCheckThreshold", "SaveDeviceHistory"));
  const auto published = standin::PublishedOf(device);
  ASSERT_EQ(published.size(), 2u);
  float first = 0, second = 0;
  std::memcpy(&first, &published[0][4], 4);
  std::memcpy(&second, &published[1][4], 4);
  EXPECT_EQ(first, 0.0f);
  // The image's 42 appears only in the second record, so the load did not alter the one being
  // sent.
  EXPECT_EQ(second, 42.0f);
}

TEST_F(RoundTest, ExceptionFromTheHostEndsTheRoundButNotTheDevice) {
  device.on_check = [](TestDevice&) { throw std::runtime_error("host failed"); };
  device.rule_values_.push_back(rule_value{});
  EXPECT_THROW(device.RoundDone(), std::runtime_error);
  // The list is emptied after the checks, and the exception left the round before that.
  EXPECT_EQ(device.rule_values_.size(), 1u);  // the remaining steps did not run
  device.on_check = nullptr;
  testing::internal::CaptureStdout();
  device.RoundDone();  // the guard was released: a later round runs
  // The entry left over from the failed round is counted by this one, hence 1.
  EXPECT_THAT(testing::internal::GetCapturedStdout(), HasSubstr("rvSize is 1"));
}

// Rounds from a sampling thread and cache loads from a host thread never interleave, and no
// byte of the record is written by both at once (run under ThreadSanitizer too).
TEST_F(RoundTest, ConcurrentRoundsAndCacheLoadsDoNotInterleave) {
  std::thread sampler([&] {
    for (int i = 0; i < 200; ++i) {
      device.SetColumn(1 + i % 1397, static_cast<float>(i));
      device.RoundDone();
    }
  });
  std::thread host([&] {
    const std::string image(5599, '\x01');
    for (int i = 0; i < 200; ++i) EXPECT_EQ(device.LoadFromCache(image), 1);
  });
  testing::internal::CaptureStdout();
  sampler.join();
  host.join();
  testing::internal::GetCapturedStdout();

  std::vector<std::string> round;
  int rounds = 0;
  for (const auto& call : standin::CallsOf(device)) {
    // get_ttime is logged without a device, so it cannot be assigned to a round and is left out of
    // the sequence.
    if (call.device == nullptr) continue;
    round.push_back(call.name);
    if (call.name == "SaveDeviceHistory") {
      // SaveDeviceHistory closes a round. If another thread's round had slipped in, its names
      // would stand among these four.
      EXPECT_THAT(round, ElementsAre("SendSP", "Reset", "DoBatchCheckThreshold", "SaveDeviceHistory"));
      round.clear();
      ++rounds;
    }
  }
  // 200 rounds from each thread: none is lost and no two are merged.
  EXPECT_EQ(rounds, 400);
  // Equal lists mean that no record changed between its sending and its storing.
  EXPECT_EQ(standin::PublishedOf(device), standin::HistoryOf(device));
}

}  // namespace
