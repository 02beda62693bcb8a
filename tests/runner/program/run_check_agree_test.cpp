// zrmhost run and replay refuse every configuration zrmhost check rejects, before any device
// starts: each of check's lines on standard error (a logfmt line at level error), nothing on
// standard output, exit status 1.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/runner/program/bad_input.h"
#include "tests/support/event_log.h"
#include "tests/support/runner_log.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/subprocess.h"

namespace {

// Feeds configurations that check rejects to run and replay as well, and requires the same
// complaints from all three. Each case is a name and a list of device texts in JSON; the test
// writes them to a file, turns what check prints into the expected error lines, then holds both
// commands to those lines. Because check itself supplies the expectation, a reworded message needs
// no change here, but a message given by one command alone fails.
struct Rejected {
  const char* name;
  std::vector<std::string> devices;
};

// GoogleTest finds this by the argument's type and shows the case's name in failures instead of
// the bytes of the struct.
void PrintTo(const Rejected& rejected, std::ostream* out) { *out << rejected.name; }

// The settings are pasted in as raw JSON members without the outer braces, so a case can give a
// value of the wrong type, such as an object for b_mode.
std::string Device(int id, const std::string& settings) {
  return "{\"id\": " + std::to_string(id) + ", \"agent\": \"fake:10\", \"address\": 4, \"appSetting\": {" + settings +
         "}}";
}

// Complete but for priv_passphrase. One case uses it as it is, another appends a passphrase that
// is too short, which is why that addition starts with a comma.
const std::string kAuthPrivWithoutPrivPassphrase =
    R"("b_mode": "2", "snmp_version": "3", "security_name": "poller", "security_level": "authPriv",
       "auth_protocol": "SHA-256", "auth_passphrase": "poller-auth-1", "priv_protocol": "AES-128")";

class RunCheckAgreeTest : public ::testing::TestWithParam<Rejected> {};

TEST_P(RunCheckAgreeTest, RunAndReplayRefuseWithChecksLines) {
  ScratchDir dir;
  const std::string config = dir.Write("config.json", ConfigText(GetParam().devices));
  const ProcessResult check = RunProcess({ZRMHOST_PATH, "check", "--config", config});
  ASSERT_EQ(check.exit_code, 1) << check.out;
  // Without a line from check there would be nothing to compare, and a command that failed
  // silently would match.
  ASSERT_FALSE(check.out.empty());
  std::string told;
  for (const std::string& line : Lines(check.out)) told += "error: " + line + "\n";

  // The limits of one round and 5 s end the run even if it should accept the configuration and
  // start its device.
  const std::vector<std::vector<std::string>> commands = {
      {ZRMHOST_PATH, "run", "--plugin", FAKE_PLUGIN_PATH, "--config", config, "--rounds", "1", "--timeout", "5"},
      {ZRMHOST_PATH, "replay", "--plugin", FAKE_PLUGIN_PATH, "--config", config, "--history", dir.path()},
  };
  for (const std::vector<std::string>& command : commands) {
    const ProcessResult result = RunProcess(command);
    EXPECT_EQ(result.exit_code, 1) << command[1] << ": " << result.err;
    // The whole text is compared, so an extra line, a missing one or another order fails too.
    EXPECT_EQ(Told(result.err), told) << command[1] << ": " << result.err;
    EXPECT_EQ(result.out, "") << command[1];
    EXPECT_EQ(result.err.find(kSecret), std::string::npos) << command[1];
  }
}

// The names become parts of test names, so they must be unique and made of letters and digits. The
// case with three devices has faults in 13 and 14 but none in 12: a good device must not get the
// others through.
INSTANTIATE_TEST_SUITE_P(
    Runner, RunCheckAgreeTest,
    ::testing::Values(Rejected{"ModeWithTrailingLetters", {Device(12, R"("b_mode": "2abc")")}},
                      Rejected{"AuthPrivWithoutPrivPassphrase", {Device(12, kAuthPrivWithoutPrivPassphrase)}},
                      Rejected{"ShortPrivPassphrase",
                               {Device(12, kAuthPrivWithoutPrivPassphrase + R"(, "priv_passphrase": "short")")}},
                      Rejected{"RetriesOutOfRange", {Device(12, R"("b_mode": "2", "retries": 11)")}},
                      Rejected{"UnknownSettingBesideASecret",
                               {Device(12, R"("b_mode": "2", "comunity": ")" + kSecret + "\"")}},
                      Rejected{"ModeAsAnObject", {Device(12, R"("b_mode": {})")}},
                      Rejected{"ProblemsOfTwoDevicesBesideAGoodOne",
                               {Device(12, R"("b_mode": "2")"), Device(13, R"("b_mode": "2abc")"),
                                Device(14, R"("b_mode": "2", "max_repetitions": 0, "timeout_seconds": "soon")")}},
                      Rejected{"MistypedRunnerKeyAndABadMode",
                               {R"({"id": 12, "agent": "fake:10", "address": 4, "appsetting": {"b_mode": "2"}})",
                                Device(13, R"("b_mode": "7")")}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
