// zrmhost run's own lines on standard error, against the fake plug-in: each a logfmt (or JSON) line
// with its time, level, message and device; a silent device told once when it falls silent and once
// when it has a round again, never in between; --log.level dropping the lines below it; and the
// plug-in's own lines, as it writes them, on standard error, in the --plugin.log file (opened again
// on SIGHUP, as logrotate wants) or dropped into /dev/null.
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/event_log.h"
#include "tests/support/log_lines.h"
#include "tests/support/parse_json.h"
#include "tests/support/runner_log.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/subprocess.h"

namespace {

const std::string kRunner = ZRMHOST_PATH;
const std::string kPlugin = FAKE_PLUGIN_PATH;
const std::regex kTs(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)");

std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Waits, 20 s at most, until the text holds `what`.
bool Await(const std::function<std::string()>& text, const std::string& what) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (text().find(what) == std::string::npos) {
    if (std::chrono::steady_clock::now() > limit) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

std::vector<RunnerLine> LinesOfDevice(const std::vector<RunnerLine>& lines, const std::string& device) {
  std::vector<RunnerLine> found;
  for (const RunnerLine& line : lines) {
    if (line.Field("device") == device) found.push_back(line);
  }
  return found;
}

class LogTest : public ::testing::Test {
 protected:
  std::vector<std::string> Run(const std::vector<std::string>& devices, std::vector<std::string> options) {
    std::vector<std::string> argv = {kRunner, "run",      "--plugin",
                                     kPlugin, "--config", dir_.Write("config.json", ConfigText(devices))};
    argv.insert(argv.end(), options.begin(), options.end());
    return argv;
  }

  ScratchDir dir_;
};

// Device 13 never answers; device 14 completes a round, stays quiet for 4 s, then walks on. With a
// limit of 1 s the run lasts seven limits: the old runner told device 13 once per limit.
TEST_F(LogTest, ASilentDeviceIsToldOnceWhenItFallsSilentAndOnceWhenItAnswersAgain) {
  Subprocess runner(
      Run({DeviceText(12, "fake:20", 4, 2), DeviceText(13, "silent:161", 5, 2), DeviceText(14, "fake1-4000:20", 6, 2)},
          {"--silent-after", "1", "--plugin.log", "/dev/null"}));
  ASSERT_TRUE(Await([&] { return runner.ErrorSoFar(); }, "answering again")) << runner.ErrorSoFar();
  std::this_thread::sleep_for(std::chrono::seconds(3));  // three more limits
  runner.Signal(SIGTERM);
  const ProcessResult result = runner.Wait();
  ASSERT_EQ(result.exit_code, 0) << result.err;

  const std::vector<RunnerLine> lines = RunnerLines(result.err);
  EXPECT_EQ(lines.size(), Lines(result.err).size()) << "only the runner's lines: " << result.err;
  EXPECT_EQ(LinesOfDevice(lines, "12").size(), 0u) << result.err;

  const std::vector<RunnerLine> silent = LinesOfDevice(lines, "13");
  ASSERT_EQ(silent.size(), 1u) << "told once, not once per limit: " << result.err;
  EXPECT_EQ(silent[0].level, "warn");
  EXPECT_EQ(silent[0].msg, "completed no round within 1 s: its agent is unreachable or does not answer; still waiting");
  EXPECT_EQ(silent[0].Field("agent"), "silent:161");

  const std::vector<RunnerLine> paused = LinesOfDevice(lines, "14");
  ASSERT_EQ(paused.size(), 2u) << result.err;
  EXPECT_EQ(paused[0].level, "warn");
  EXPECT_EQ(paused[0].msg,
            "completed no round within 1 s after its round 1: its agent stopped answering or the device stalled; "
            "still waiting");
  EXPECT_EQ(paused[1].level, "info");
  EXPECT_EQ(paused[1].msg.rfind("answering again: round 2, after ", 0), 0u) << paused[1].msg;
  EXPECT_EQ(paused[1].Field("agent"), "fake1-4000:20");
  const double silent_seconds = std::stod(paused[1].Field("silent_seconds"));
  EXPECT_GE(silent_seconds, 4);
  EXPECT_LT(silent_seconds, 20);

  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back().level, "info");
  EXPECT_EQ(lines.back().msg, "stopping on SIGTERM");
  for (const RunnerLine& line : lines) EXPECT_TRUE(std::regex_match(line.ts, kTs)) << line.ts;
  for (const std::string& line : Lines(result.err)) EXPECT_EQ(line.rfind("ts=", 0), 0u) << line;
}

// The plug-in's lines go where --plugin.log says, exactly as it writes them to standard error by
// default (the same lines; the device's last ones and the runner's stop may come in either order);
// with --log.format json every line left on standard error is one JSON object.
TEST_F(LogTest, PluginLinesKeepTheirBytesWhereverTheyGoAndJsonLinesAreObjects) {
  const std::vector<std::string> devices = {DeviceText(12, "fake2:10", 4, 2)};
  const ProcessResult plain = RunProcess(Run(devices, {"--rounds", "2"}));
  ASSERT_EQ(plain.exit_code, 0) << plain.err;
  std::vector<std::string> plugin_lines;
  for (const std::string& line : Lines(plain.err)) {
    if (!ReadRunnerLine(line)) plugin_lines.push_back(line);
  }
  std::sort(plugin_lines.begin(), plugin_lines.end());
  EXPECT_EQ(std::count(plugin_lines.begin(), plugin_lines.end(), "fake device 12 walked round 2"), 1) << plain.err;
  EXPECT_EQ(std::count(plugin_lines.begin(), plugin_lines.end(), "fake plug-in unloaded"), 1) << plain.err;

  const std::string file = dir_.path() + "/plugin.log";
  const ProcessResult json = RunProcess(Run(devices, {"--rounds", "2", "--log.format", "json", "--plugin.log", file}));
  ASSERT_EQ(json.exit_code, 0) << json.err;
  const std::string written = Contents(file);
  EXPECT_EQ(written.rfind("InitSetting 12 b_mode_:2\nfake device 12 walked round 1\n", 0), 0u) << written;
  ASSERT_FALSE(written.empty());
  EXPECT_EQ(written.back(), '\n');
  std::vector<std::string> filed = Lines(written);
  std::sort(filed.begin(), filed.end());
  EXPECT_EQ(filed, plugin_lines);
  for (const std::string& line : Lines(json.err)) EXPECT_NO_THROW(ParseJson(line)) << line;
  EXPECT_EQ(Lines(json.out).size(), Lines(plain.out).size()) << "the rounds stay on standard output";
  EXPECT_EQ(json.out.rfind("device 12 round 1 at ", 0), 0u) << json.out;

  // A device that never answers, to have a line about a device; the run gives up at once.
  const ProcessResult silent = RunProcess(
      Run({DeviceText(13, "silent:161", 5, 2)}, {"--timeout", "0.1", "--log.format", "json", "--plugin.log", file}));
  EXPECT_EQ(silent.exit_code, 1);
  const std::vector<std::string> lines = Lines(silent.err);
  ASSERT_EQ(lines.size(), 1u) << silent.err;
  const Json::Value object = ParseJson(lines[0]);
  EXPECT_TRUE(std::regex_match(object["ts"].asString(), kTs)) << lines[0];
  EXPECT_EQ(object["level"], "error");
  EXPECT_EQ(object["msg"], "completed no round within 0.1 s: its agent is unreachable or does not answer; giving up");
  EXPECT_TRUE(object["device"].isUInt()) << lines[0];
  EXPECT_EQ(object["device"].asUInt(), 13u);
  EXPECT_EQ(object["agent"], "silent:161");
  EXPECT_EQ(lines[0].rfind("{\"ts\":", 0), 0u) << "ts, level and msg first, as exporters write them";
  EXPECT_EQ(LinesWith(Contents(file), "fake device 13 deleted"), 1u);
  EXPECT_EQ(Contents(file).rfind(written, 0), 0u) << "appended to";
}

TEST_F(LogTest, TheLevelDropsTheLinesBelowIt) {
  const struct {
    const char* level;
    std::vector<std::string> told;
  } rows[] = {
      {"debug", {"warn", "info"}},
      {"info", {"warn", "info"}},
      {"warn", {"warn"}},
      {"error", {}},
  };
  for (const auto& row : rows) {
    Subprocess runner(Run({DeviceText(12, "fake:10", 4, 2), DeviceText(13, "silent:161", 5, 2)},
                          {"--silent-after", "0.2", "--log.level", row.level, "--plugin.log", "/dev/null"}));
    // Device 13's silence told, or (where it is dropped) a second of device 12's rounds.
    const bool told = std::count(row.told.begin(), row.told.end(), "warn") > 0;
    ASSERT_TRUE(told ? Await([&] { return runner.ErrorSoFar(); }, "level=warn")
                     : Await([&] { return runner.OutputSoFar(); }, "device 12 round 100 "))
        << row.level << ": " << runner.ErrorSoFar();
    runner.Signal(SIGINT);
    const ProcessResult result = runner.Wait();
    ASSERT_EQ(result.exit_code, 0) << result.err;
    std::vector<std::string> levels;
    for (const RunnerLine& line : RunnerLines(result.err)) levels.push_back(line.level);
    EXPECT_EQ(levels, row.told) << row.level << ": " << result.err;
    EXPECT_EQ(Lines(result.err).size(), row.told.size()) << row.level << ": " << result.err;
  }
}

// logrotate moves the file away and sends SIGHUP: the plug-in's next lines go to a new file at the
// path, the moved one keeping those before.
TEST_F(LogTest, SighupOpensThePluginsFileAgain) {
  const std::string file = dir_.path() + "/plugin.log";
  const std::string moved = dir_.path() + "/plugin.log.1";
  Subprocess runner(Run({DeviceText(12, "fake:20", 4, 2)}, {"--plugin.log", file}));
  ASSERT_TRUE(Await([&] { return Contents(file); }, "walked round 2")) << runner.ErrorSoFar();
  ASSERT_EQ(std::rename(file.c_str(), moved.c_str()), 0);
  runner.Signal(SIGHUP);
  ASSERT_TRUE(Await([&] { return Told(runner.ErrorSoFar()); }, "info: reloaded ")) << runner.ErrorSoFar();
  ASSERT_TRUE(Await([&] { return Contents(file); }, " walked round ")) << Contents(moved);
  runner.Signal(SIGTERM);
  const ProcessResult result = runner.Wait();
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(Contents(moved).rfind("InitSetting 12 b_mode_:2\nfake device 12 walked round 1\n", 0), 0u)
      << Contents(moved);
  EXPECT_NE(Contents(file).find("fake plug-in unloaded\n"), std::string::npos) << Contents(file);
  EXPECT_EQ(Contents(moved).find("unloaded"), std::string::npos);
  EXPECT_EQ(LinesWith(result.err, "walked"), 0u) << result.err;
}

}  // namespace
