// A host session in the test's own process over the runner's fake plug-in, whose devices, provider
// and library log when they go: devices started and stopped in the host's order, each asked to end
// its polling first when there is a link; a device that does not start deleted again, whether at
// the start or added by a reload, and a refused reset leaving it running; one device removed while
// the others run, its id free again; the listener hearing the devices' rounds; lookups from another
// thread while devices come and go.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "runner/base/runner_error.h"
#include "runner/plugin_host/driver_link.h"
#include "runner/plugin_host/host_session.h"
#include "standin_host/standin_host.h"
#include "tests/support/parse_json.h"

namespace qiraoid {
namespace {

using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

constexpr char kUnreadableMode[] = R"("appSetting": {"b_mode": {"two": 2}})";

// Device `id` at address `id` of an agent that never answers, unless told another; `extra`: more
// of its configuration's keys.
DeviceConfig Device(uint32_t id, const std::string& extra = "", const std::string& agent = "silent:161") {
  DeviceConfig config;
  config.id = id;
  config.agent = agent;
  const std::string number = std::to_string(id);
  config.json = ParseJson(R"({"id": )" + number + R"(, "agent": ")" + agent + R"(", "address": )" + number +
                          (extra.empty() ? "" : ", " + extra) + "}");
  return config;
}

// Hears the records the devices publish.
class Heard : public standin::HostListener {
 public:
  void OnPublished(ZRMVDevice& device, const std::string&) override {
    std::lock_guard<std::mutex> lock(mutex_);
    publishers_.push_back(&device);
    changed_.notify_all();
  }
  // Whether that device published a record within the time.
  bool AwaitPublished(const ZRMVDevice& device) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(30), [&] {
      return std::find(publishers_.begin(), publishers_.end(), &device) != publishers_.end();
    });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<const ZRMVDevice*> publishers_;
};

// The plug-in's log lines are read from standard output, captured for the whole case.
class HostSessionTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::internal::CaptureStdout(); }
  void TearDown() override {
    if (capturing_) testing::internal::GetCapturedStdout();
  }

  // What the plug-in logged since the last call.
  std::string TakeLog() {
    std::string log = testing::internal::GetCapturedStdout();
    testing::internal::CaptureStdout();
    return log;
  }
  // ...and the capture ends.
  std::string LastLog() {
    capturing_ = false;
    return testing::internal::GetCapturedStdout();
  }

  Heard heard_;

 private:
  bool capturing_ = true;
};

// Where a line is in the log, failing when it is not.
std::size_t Line(const std::string& log, const std::string& line) {
  const std::size_t at = log.find(line + "\n");
  EXPECT_NE(at, std::string::npos) << "no \"" << line << "\" in:\n" << log;
  return at;
}

TEST_F(HostSessionTest, StopsAsTheHostDoesAskingEveryDeviceToEndFirstWithALink) {
  for (const bool linked : {true, false}) {
    SCOPED_TRACE(linked ? "with a link" : "without");
    std::string stopped;
    {
      DriverLink link;
      HostSession session(FAKE_PLUGIN_PATH, {Device(1), Device(2)}, heard_, linked ? &link : nullptr);
      EXPECT_TRUE(session.Has(1));
      EXPECT_TRUE(session.Has(2));
      EXPECT_FALSE(session.Has(3));
      session.Stop();
      EXPECT_FALSE(session.Has(1));
      stopped = TakeLog();
    }  // Stop again, and the library goes
    const std::string gone = TakeLog();
    EXPECT_THAT(gone, Not(HasSubstr("deleted"))) << "each device is deleted once";
    const std::string log = stopped + gone;
    EXPECT_LT(Line(log, "fake device 1 deleted"), Line(log, "fake provider released"));
    EXPECT_LT(Line(log, "fake device 2 deleted"), Line(log, "fake provider released"));
    if (linked) {
      const std::size_t first_deleted = log.find(" deleted");
      EXPECT_LT(Line(log, "fake device 1 asked to stop"), first_deleted);
      EXPECT_LT(Line(log, "fake device 2 asked to stop"), first_deleted);
    } else {
      EXPECT_THAT(log, Not(HasSubstr("asked to stop")));
    }
  }
}

TEST_F(HostSessionTest, ADeviceThatDoesNotStartIsDeletedAgain) {
  const struct {
    const char* what;
    const char* key;
    Json::Value value;
    ::testing::Matcher<std::string> error;
  } rows[] = {
      {"Init refuses an address beyond 255", "address", 300, "device 3: Init refused its configuration (-1)"},
      {"InitSetting throws on a mode it cannot read", "appSetting", ParseJson(R"({"b_mode": {"two": 2}})"),
       AllOf(StartsWith("device 3: InitSetting threw: "),
             HasSubstr("(appSetting.b_mode holds an object, where text or a number is read)"))},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    DeviceConfig bad = Device(3);
    bad.json[row.key] = row.value;
    {
      DriverLink link;
      HostSession session(FAKE_PLUGIN_PATH, {Device(1)}, heard_, &link);
      try {
        session.Add(bad);
        ADD_FAILURE() << "Add took it";
      } catch (const RunnerError& error) {
        EXPECT_THAT(error.what(), row.error);
      }
      EXPECT_FALSE(session.Has(3));
      EXPECT_TRUE(session.Has(1));
      const std::string log = TakeLog();
      Line(log, "fake device 3 deleted");
      EXPECT_THAT(log, Not(HasSubstr("fake device 1 deleted"))) << "the others run on";
    }
    TakeLog();

    try {
      HostSession session(FAKE_PLUGIN_PATH, {Device(1), bad, Device(4)}, heard_);
      ADD_FAILURE() << "the session started";
    } catch (const RunnerError& error) {
      EXPECT_THAT(error.what(), row.error);
    }
    const std::string log = TakeLog();
    EXPECT_LT(Line(log, "fake device 1 deleted"), Line(log, "fake provider released"));
    EXPECT_LT(Line(log, "fake device 3 deleted"), Line(log, "fake provider released"));
    EXPECT_THAT(log, Not(HasSubstr("fake device 4"))) << "no device after the one that failed";
  }
}

TEST_F(HostSessionTest, ARefusedResetLeavesTheDeviceRunning) {
  HostSession session(FAKE_PLUGIN_PATH, {Device(1)}, heard_);
  ZRMSocketDevice* const device = &session.device(1);
  EXPECT_NO_THROW(session.Reset(Device(1, R"("appSetting": {"b_mode": "2"})")));
  try {
    session.Reset(Device(1, kUnreadableMode));
    ADD_FAILURE() << "the reset was taken";
  } catch (const RunnerError& error) {
    EXPECT_THAT(error.what(), StartsWith("device 1: InitSetting threw: "));
  }
  EXPECT_TRUE(session.Has(1));
  EXPECT_EQ(&session.device(1), device);
  EXPECT_THAT(TakeLog(), Not(HasSubstr("deleted")));
}

TEST_F(HostSessionTest, RemovesOneDeviceWhileTheOthersRunAndTakesItsIdAgain) {
  DriverLink link;
  HostSession session(FAKE_PLUGIN_PATH, {Device(1), Device(2)}, heard_, &link);
  session.Remove(1);
  session.Remove(1);  // gone already: nothing
  session.Remove(9);  // never there: nothing
  std::string log = TakeLog();
  EXPECT_LT(Line(log, "fake device 1 asked to stop"), Line(log, "fake device 1 deleted"));
  EXPECT_EQ(log.find("fake device 1 asked to stop"), log.rfind("fake device 1 asked to stop")) << "asked once";
  EXPECT_THAT(log, Not(HasSubstr("fake device 2"))) << "the other runs on";
  EXPECT_FALSE(session.Has(1));
  EXPECT_TRUE(session.Has(2));

  session.Add(Device(1));  // a reload made it again
  EXPECT_TRUE(session.Has(1));
  session.Stop();
  log = LastLog();
  Line(log, "fake device 1 deleted");
  Line(log, "fake device 2 deleted");
}

TEST_F(HostSessionTest, TheListenerHearsTheDevicesRounds) {
  HostSession session(FAKE_PLUGIN_PATH, {Device(1), Device(2, "", "fake1:0")}, heard_);
  EXPECT_TRUE(heard_.AwaitPublished(session.device(2)));
}

// A metrics server looks devices up while a reload adds and removes them.
TEST_F(HostSessionTest, LooksDevicesUpFromAnotherThreadWhileTheyComeAndGo) {
  DriverLink link;
  HostSession session(FAKE_PLUGIN_PATH, {Device(1)}, heard_, &link);
  std::atomic<bool> done{false};
  std::thread pages([&] {
    while (!done.load()) {
      EXPECT_TRUE(session.Has(1));
      EXPECT_EQ(session.FiguresOf(2), std::nullopt) << "the fake plug-in has no figures";
    }
  });
  for (int reload = 0; reload < 50; ++reload) {
    session.Add(Device(2));
    session.Remove(2);
  }
  done = true;
  pages.join();
}

TEST_F(HostSessionTest, RefusesALibraryThatIsNoPlugIn) {
  const struct {
    std::string path;
    std::string error;
  } rows[] = {
      {NOT_A_PLUGIN_PATH, "is not a device plug-in: it has no get_providers"},
      {"/nonexistent/snmp_qiraoid.so", "cannot load plug-in /nonexistent/snmp_qiraoid.so: "},
  };
  for (const auto& row : rows) {
    try {
      HostSession session(row.path, {Device(1)}, heard_);
      ADD_FAILURE() << row.path << " was loaded";
    } catch (const RunnerError& error) {
      EXPECT_THAT(error.what(), HasSubstr(row.error));
    }
  }
}

}  // namespace
}  // namespace qiraoid
