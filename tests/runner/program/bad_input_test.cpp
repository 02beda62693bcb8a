// Bad command lines, plug-ins, configurations and history files: each gets a clear message and a
// non-zero exit, never a crash, and nothing on standard output.
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/runner/program/bad_input.h"
#include "tests/support/event_log.h"
#include "tests/support/runner_log.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/subprocess.h"

namespace {

// The path is a macro that the build has to define as a string literal. The tests run the program
// as a separate process, so a crash ends that process and not the test.
const std::string kRunner = ZRMHOST_PATH;
// Id 12, agent fake:10, address 4. Rows whose fault lies elsewhere list this device, and some
// messages depend on its id, such as the one naming device-12.history or the one about a repeated
// id 12.
const std::string kGoodDevice = DeviceText(12, "fake:10", 4, 2);

// Fills in the placeholders of an argument or of an expected message. Both go through here, so the
// scratch directory's path, known only once the test runs, is the same in the two. The text of a
// row's files is not expanded. Other braces stay as they are: a message with {phase} or {} is
// compared with them in it.
std::string Expand(std::string arg, const std::string& dir) {
  const std::pair<std::string, std::string> names[] = {
      {"{dir}", dir}, {"{plugin}", FAKE_PLUGIN_PATH}, {"{library}", NOT_A_PLUGIN_PATH}};
  for (const auto& [name, value] : names) {
    // Replaces every occurrence, since a message may name a path twice, as PluginMissing does with
    // {dir}/absent.so. The search starts again from the beginning each time, so a value must not
    // contain its own placeholder, or the loop would not end.
    for (auto at = arg.find(name); at != std::string::npos; at = arg.find(name)) {
      arg.replace(at, name.size(), value);
    }
  }
  return arg;
}

TEST_P(BadInputTest, IsReportedWithoutCrashing) {
  const BadInput& input = GetParam();
  ScratchDir dir;
  // Names are relative to the scratch directory, which is new for each row, so rows cannot see
  // each other's files.
  for (const auto& [name, text] : input.files) dir.Write(name, text);
  // Runs after the files are written, so it can change them as well as add to them. Most rows
  // leave it null, and calling an empty std::function would throw.
  if (input.prepare) input.prepare(dir.path());
  std::vector<std::string> argv = {kRunner};
  // The program's path is already argv[0]. A row with no arguments, such as NoCommand, runs it
  // with nothing else.
  for (const std::string& arg : input.args) argv.push_back(Expand(arg, dir.path()));

  const ProcessResult result = RunProcess(argv);
  // A process ended by a signal has crashed. This is checked apart from the exit status, so that a
  // crash is not mistaken for a wrong status.
  EXPECT_EQ(result.term_signal, 0);
  // In the table, 2 is for a command line that is refused, and 1 for a file, plug-in, folder or
  // address that turns out bad once the command line has been accepted.
  EXPECT_EQ(result.exit_code, input.exit_code) << result.err;
  // A run's or a replay's lines are logfmt, read here as "error: <message>"; the others' as written.
  EXPECT_NE(Told(result.err).find(Expand(input.message, dir.path())), std::string::npos) << result.err;
  // Compared whole, so even a first line of output written before the fault was found fails the
  // row.
  EXPECT_EQ(result.out, "");
  // Checked for every row, but it matters most where the web configuration holds kSecret in place
  // of a password hash: the message has to name the user and the fault without quoting the value.
  // Standard output needs no search, being empty.
  EXPECT_EQ(result.err.find(kSecret), std::string::npos) << result.err;
}

// The placeholders are still in it; they are filled in by Expand when a row runs, because no
// scratch directory exists yet when this is built.
const std::vector<std::string> kRun = RunArgs();

// A good configuration and {dir}/web.yml with the text, for run --metrics ... --web-config.
std::vector<std::pair<std::string, std::string>> WithWebConfig(const std::string& text) {
  // The configuration is good, so the web configuration is the only thing wrong in these rows.
  auto files = ConfigOf({kGoodDevice});
  // Certificate names in the text may be relative: c.pem is expected to be looked for beside
  // web.yml, as {dir}/c.pem.
  files.emplace_back("web.yml", text);
  return files;
}
// Port 0 lets the system choose a free one, so a row does not fail because another process holds a
// fixed port.
const std::vector<std::string> kRunGuarded = RunArgs({"--metrics", "127.0.0.1:0", "--web-config", "{dir}/web.yml"});

// Many rows with status 2 write no files though their arguments name {dir}/config.json: the
// command line has to be refused before a file is opened. The two numbers beyond int64 differ from
// a plain out-of-range one because they fit only in an unsigned 64-bit integer:
// 10000000013273108977 lies above 9223372036854775807. In ConfigNotJson, column 9 is the 1 of 12,
// after two blanks, the brace, "id" in quotes and a blank. The lambda at the end makes a row's
// name part of its test's name, so names must be unique and hold only letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Runner, BadInputTest,
    ::testing::Values(
        BadInput{"PluginMissing",
                 ConfigOf({kGoodDevice}),
                 {"run", "--plugin", "{dir}/absent.so", "--config", "{dir}/config.json"},
                 1,
                 "error: cannot load plug-in {dir}/absent.so: {dir}/absent.so: cannot open shared "
                 "object file: No such file or directory"},
        BadInput{"PluginNotALibrary",
                 ConfigOf({kGoodDevice}),
                 {"run", "--plugin", "{dir}/config.json", "--config", "{dir}/config.json"},
                 1,
                 "invalid ELF header"},
        BadInput{"LibraryWithoutProviders",
                 ConfigOf({kGoodDevice}),
                 {"run", "--plugin", "{library}", "--config", "{dir}/config.json"},
                 1,
                 "error: {library} is not a device plug-in: it has no get_providers"},
        BadInput{"ConfigMissing", {}, kRun, 1, "cannot read configuration {dir}/config.json"},
        BadInput{"ConfigNotJson",
                 {{"config.json", "{\"devices\": [\n  {\"id\" 12}]}"}},
                 kRun,
                 1,
                 "configuration {dir}/config.json is not valid JSON: line 2, column 9: "},
        BadInput{"ConfigWithoutDevices", {{"config.json", "{\"device\": [{}]}"}}, kRun, 1, "has no \"devices\" list"},
        BadInput{"ConfigWithEmptyDevices",
                 {{"config.json", "{\"devices\": []}"}},
                 kRun,
                 1,
                 "configuration {dir}/config.json has an empty \"devices\" list: there is nothing to run"},
        BadInput{"DeviceWithMistypedKey",
                 ConfigOf({R"({"id": 12, "agent": "fake:10", "address": 4, "appsetting": {"b_mode": "2"}})"}), kRun, 1,
                 "configuration {dir}/config.json: devices[0] (id 12) has a key \"appsetting\" that neither "
                 "the runner nor the device reads; did you mean appSetting?"},
        BadInput{"DeviceWithoutId", ConfigOf({kGoodDevice, "{\"agent\": \"fake:10\", \"address\": 4}"}), kRun, 1,
                 "configuration {dir}/config.json: devices[1] has no \"id\""},
        BadInput{"IdBeyondInt64", ConfigOf({"{\"id\": 10000000013273108977, \"agent\": \"fake:10\", \"address\": 4}"}),
                 kRun, 1, "devices[0] has an \"id\" that is not a whole number in 0-4294967295"},
        BadInput{"AddressBeyondInt64",
                 ConfigOf({"{\"id\": 12, \"agent\": \"fake:10\", \"address\": 18446744073709551615}"}), kRun, 1,
                 "devices[0] (id 12) has an \"address\" that is not a whole number in 0-255"},
        BadInput{"DeviceWithoutAddress", ConfigOf({"{\"id\": 12, \"agent\": \"fake:10\"}"}), kRun, 1,
                 "devices[0] (id 12) has no \"address\""},
        BadInput{"AddressOutOfRange", ConfigOf({DeviceText(12, "fake:10", 256, 2)}), kRun, 1,
                 "devices[0] (id 12) has an \"address\" that is not a whole number in 0-255"},
        BadInput{"DeviceWithoutAgent", ConfigOf({DeviceText(12, "", 4, 2)}), kRun, 1,
                 "devices[0] (id 12) has no \"agent\""},
        BadInput{"DuplicateIds", ConfigOf({kGoodDevice, DeviceText(12, "fake:10", 5, 2)}), kRun, 1,
                 "devices[1] repeats id 12"},
        BadInput{"ReplayWithoutHistory",
                 ConfigOf({kGoodDevice}),
                 {"replay", "--plugin", "{plugin}", "--config", "{dir}/config.json", "--history", "{dir}/none"},
                 1,
                 "cannot read history file {dir}/none/device-12.history: No such file or directory"},
        BadInput{"DumpMissingFile",
                 {},
                 {"dump", "{dir}/device-1.history"},
                 1,
                 "cannot read history file {dir}/device-1.history"},
        // A bad column map stops run before the plug-in is loaded (it does not exist here) and
        // dump before the history file is read (nor does it); every bad line is named.
        BadInput{"RunWithBadColumnMap",
                 {ConfigOf({kGoodDevice})[0], {"columns.map", "# phases\n12 phase_voltage volts\n1500 x\n"}},
                 {"run", "--plugin", "{dir}/absent.so", "--config", "{dir}/config.json", "--metrics", "127.0.0.1:0",
                  "--column-map", "{dir}/columns.map"},
                 1,
                 "error: {dir}/columns.map:3: column 1500 is not in 1-1397\n"},
        BadInput{"RunWithColumnMapMissing",
                 ConfigOf({kGoodDevice}),
                 {"run", "--plugin", "{dir}/absent.so", "--config", "{dir}/config.json", "--metrics", "127.0.0.1:0",
                  "--column-map", "{dir}/absent.map"},
                 1,
                 "error: cannot read column map {dir}/absent.map: No such file or directory\n"},
        BadInput{"DumpWithBadColumnMap",
                 {{"columns.map", "12 v phase=L1\n13 v\n"}},
                 {"dump", "{dir}/absent.history", "--csv", "--column-map", "{dir}/columns.map"},
                 1,
                 "zrmhost: {dir}/columns.map:2: metric v is labelled {phase} on line 1, here {}\n"},
        BadInput{"ColumnMapWithoutMetrics",
                 {},
                 RunArgs({"--column-map", "columns.map"}),
                 2,
                 "zrmhost: run: --column-map requires --metrics"},
        BadInput{"MappedColumnsWithoutAMap",
                 {},
                 RunArgs({"--metrics", "127.0.0.1:0", "--export-columns", "mapped"}),
                 2,
                 "zrmhost: run: --export-columns mapped needs --column-map"},
        BadInput{"ExportColumnsNeitherAllNorMapped",
                 {},
                 RunArgs({"--metrics", "127.0.0.1:0", "--column-map", "m", "--export-columns", "some"}),
                 2,
                 "zrmhost: run: --export-columns: wants all or mapped, not \"some\""},
        BadInput{"ExportColumnsWithoutMetrics",
                 {},
                 RunArgs({"--export-columns", "all"}),
                 2,
                 "zrmhost: run: --export-columns requires --metrics"},
        BadInput{"NoDevicesCollectorWithoutMetrics",
                 {},
                 RunArgs({"--no-collector-devices"}),
                 2,
                 "zrmhost: run: --no-collector-devices requires --metrics"},
        BadInput{"ColumnMapWithoutCsv",
                 {},
                 {"dump", "f.history", "--column-map", "columns.map"},
                 2,
                 "zrmhost: dump: --column-map requires --csv"},
        BadInput{"NoCommand", {}, {}, 2, "zrmhost: A subcommand is required"},
        BadInput{"UnknownCommand", {}, {"walk"}, 2, "zrmhost: unknown command \"walk\""},
        BadInput{"RunWithoutPlugin", {}, {"run", "--config", "x.json"}, 2, "zrmhost: run: --plugin is required"},
        BadInput{"ReplayWithoutHistoryOption",
                 {},
                 {"replay", "--plugin", "p.so", "--config", "x.json"},
                 2,
                 "zrmhost: replay: --history is required"},
        BadInput{"ZeroRounds",
                 {},
                 RunArgs({"--rounds", "0"}),
                 2,
                 "zrmhost: run: --rounds: wants a whole number of at least 1, not \"0\""},
        BadInput{"TimeoutNotANumber",
                 {},
                 RunArgs({"--timeout=soon"}),
                 2,
                 "zrmhost: run: --timeout: wants a number of seconds above 0, not \"soon\""},
        BadInput{"SwitchWithValue",
                 {},
                 RunArgs({"--json=yes"}),
                 2,
                 "zrmhost: run: json was given a disallowed flag override"},
        BadInput{"MetricsWithoutPort",
                 {},
                 RunArgs({"--metrics", "127.0.0.1"}),
                 2,
                 "zrmhost: run: --metrics: wants HOST:PORT (such as 127.0.0.1:9116 or [::1]:9116), not \"127.0.0.1\""},
        BadInput{"MetricsOnAHostName",
                 {},
                 RunArgs({"--metrics", "example.com:9116"}),
                 2,
                 "zrmhost: run: --metrics: wants an IP address or localhost as HOST, not \"example.com\""},
        BadInput{"MetricsPortTooHigh",
                 {},
                 RunArgs({"--metrics", "[::1]:65536"}),
                 2,
                 "zrmhost: run: --metrics: wants a PORT from 0 to 65535, not \"65536\""},
        BadInput{"MetricsOnAnAddressNotOurs", ConfigOf({kGoodDevice}), RunArgs({"--metrics", "192.0.2.1:9116"}), 1,
                 "error: cannot serve metrics on 192.0.2.1:9116: "},
        BadInput{"WebConfigWithoutMetrics", WithWebConfig(""), RunArgs({"--web-config", "{dir}/web.yml"}), 2,
                 "zrmhost: run: --web-config requires --metrics"},
        BadInput{"WebConfigMissing", ConfigOf({kGoodDevice}), kRunGuarded, 1,
                 "error: web configuration {dir}/web.yml: cannot be read: No such file or directory"},
        BadInput{"WebConfigWithAnUnknownKey",
                 WithWebConfig("tls_server_config:\n  cert_file: c.pem\n  key_file: k.pem\n  ca_file: ca.pem\n"),
                 kRunGuarded, 1,
                 "error: web configuration {dir}/web.yml: tls_server_config.ca_file: not a key zrmhost reads"},
        BadInput{"WebConfigWithAUserNamedTwice",
                 WithWebConfig("basic_auth_users:\n  alice: " + kSecret + "\n  alice: " + kSecret + "\n"), kRunGuarded,
                 1, "error: web configuration {dir}/web.yml: basic_auth_users.alice: named twice"},
        BadInput{"WebConfigWithAnUnreadableCertificate",
                 WithWebConfig("tls_server_config:\n  cert_file: c.pem\n  key_file: k.pem\n"), kRunGuarded, 1,
                 "error: web configuration {dir}/web.yml: tls_server_config.cert_file: cannot read {dir}/c.pem"},
        BadInput{"WebConfigWithABadHash", WithWebConfig("basic_auth_users:\n  alice: " + kSecret + "\n"), kRunGuarded,
                 1, "error: web configuration {dir}/web.yml: basic_auth_users.alice: not a bcrypt hash"},
        BadInput{"LogLevelUnknown",
                 {},
                 RunArgs({"--log.level", "warning"}),
                 2,
                 "zrmhost: run: --log.level: wants debug, info, warn or error, not \"warning\""},
        BadInput{"LogFormatUnknown",
                 {},
                 {"replay", "--plugin", "p.so", "--config", "x.json", "--history", "h", "--log.format", "text"},
                 2,
                 "zrmhost: replay: --log.format: wants logfmt or json, not \"text\""},
        BadInput{"SilentAfterBesideTimeout",
                 {},
                 RunArgs({"--timeout", "60", "--silent-after", "10"}),
                 2,
                 "zrmhost: run: --silent-after is for a run without --timeout"},
        BadInput{"PluginLogInAMissingDirectory", ConfigOf({kGoodDevice}),
                 RunArgs({"--plugin.log", "{dir}/absent/plugin.log"}), 1,
                 "error: cannot open plug-in log {dir}/absent/plugin.log: No such file or directory"},
        BadInput{"CheckWithoutAFile",
                 {},
                 {"check"},
                 2,
                 "zrmhost: check: --config, --column-map or --web-config is required: the files to check"},
        BadInput{"NeedsWithoutPlugin", {}, {"needs", "--root", "/"}, 2, "zrmhost: needs: --plugin is required"},
        BadInput{"NeedsWithBothRootAndLibs",
                 {},
                 {"needs", "--plugin", "{plugin}", "--root", "/", "--libs", "/"},
                 2,
                 "zrmhost: needs: --root and --libs each name where the libraries are: give one"},
        BadInput{"NeedsOfAFileThatIsNoElfFile",
                 ConfigOf({kGoodDevice}),
                 {"needs", "--plugin", "{dir}/config.json"},
                 1,
                 "zrmhost: {dir}/config.json is not an ELF file"},
        BadInput{"NeedsAgainstAnAbsentRoot",
                 {},
                 {"needs", "--plugin", "{plugin}", "--root", "{dir}/absent"},
                 1,
                 "zrmhost: {dir}/absent is no folder"},
        // An option no command has is named before whatever else is missing, with the one meant.
        BadInput{"OptionOfAnotherCommand",
                 {},
                 {"dump", "f.history", "--rounds", "1"},
                 2,
                 "zrmhost: dump: --rounds is not an option of dump\n"},
        BadInput{"RunOptionMistyped",
                 {},
                 {"run", "--metric", ":9116"},
                 2,
                 "zrmhost: run: --metric is not an option of run; did you mean --metrics?\n"},
        BadInput{"RunOptionMistypedWithItsValue",
                 {},
                 RunArgs({"--histroy=/var/lib/zrmhost"}),
                 2,
                 "zrmhost: run: --histroy is not an option of run; did you mean --history?\n"},
        BadInput{"ReplayOptionMistyped",
                 {},
                 {"replay", "--plugin", "p.so", "--config", "x.json", "--hitsory", "h"},
                 2,
                 "zrmhost: replay: --hitsory is not an option of replay; did you mean --history?\n"},
        BadInput{"DumpOptionMistyped",
                 {},
                 {"dump", "f.history", "--cvs"},
                 2,
                 "zrmhost: dump: --cvs is not an option of dump; did you mean --csv?\n"},
        BadInput{"CheckOptionMistyped",
                 {},
                 {"check", "--web-confg", "web.yml"},
                 2,
                 "zrmhost: check: --web-confg is not an option of check; did you mean --web-config?\n"},
        BadInput{"OptionMistypedWithoutACommand",
                 {},
                 {"--verison"},
                 2,
                 "zrmhost: --verison is not an option; did you mean --version?\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// Asking for help is a success, so it goes to standard output with status 0, whereas no command at
// all gives status 2 in the table above.
TEST(RunnerHelp, PrintsUsageOfEveryCommand) {
  const ProcessResult result = RunProcess({kRunner, "--help"});
  EXPECT_EQ(result.exit_code, 0);
  // These are parts of the help, looked for in no set order. Some stop early, as the usages of
  // dump and needs do, so options added after that point do not break the test; a change within a
  // part has to be made here too.
  for (const char* usage :
       {"zrmhost run --plugin PATH --config FILE [--json] [--rounds N] [--timeout S | --silent-after S]",
        "zrmhost replay --plugin PATH --config FILE --history DIR [--json] [LOG]", "zrmhost dump FILE [--csv]",
        "zrmhost check [--config FILE] [--column-map MAP] [--web-config FILE]", "zrmhost needs --plugin PATH",
        "LOG is [--log.level debug|info|warn|error] [--log.format logfmt|json]"}) {
    EXPECT_NE(result.out.find(usage), std::string::npos) << usage;
  }
}

// --version works without a subcommand, which a bare zrmhost is refused for.
TEST(RunnerHelp, VersionIsTheProjectsAndNeedsNoCommand) {
  const ProcessResult result = RunProcess({kRunner, "--version"});
  EXPECT_EQ(result.exit_code, 0);
  // The macro has to expand to a string literal, since it is joined to its neighbours when
  // compiled. The output is compared whole, so nothing may be printed around the version.
  EXPECT_EQ(result.out, "zrmhost " QIRAOID_VERSION "\n");
  EXPECT_EQ(result.err, "");
}

// The options, and every key a device of FILE may have, the optional labels among them.
TEST(RunnerHelp, CommandHelpListsItsOptionsAndTheDevicesKeys) {
  // --plugin and --config are left out on purpose: help has to come before the check for required
  // options, which would otherwise end this with status 2, as in RunWithoutPlugin.
  const ProcessResult result = RunProcess({kRunner, "run", "--help"});
  EXPECT_EQ(result.exit_code, 0);
  // The device keys are looked for with their quotes and colon, as they stand in a configuration,
  // so that the bare word somewhere in the prose does not satisfy the test.
  for (const char* option :
       {"--plugin PATH", "--config FILE", "--json", "--rounds N", "--timeout S", "--history DIR", "--metrics HOST:PORT",
        "--silent-after S", "--log.level LEVEL", "--log.format logfmt|json", "--plugin.log FILE",
        "\"id\":", "\"agent\":", "\"address\":", "\"labels\": {", "\"appSetting\":", "\"thresholdSetting\":"}) {
    EXPECT_NE(result.out.find(option), std::string::npos) << option << "\n" << result.out;
  }
}

}  // namespace

// GoogleTest finds this by argument-dependent lookup, so it has to stand in BadInput's own
// namespace, the global one. Without it, a failing row would be shown as the raw bytes of the
// struct. Like the two functions below, it is declared in bad_input.h; defined inside the unnamed
// namespace, it would be another function and the declared one would have no body.
void PrintTo(const BadInput& input, std::ostream* out) { *out << input.name; }

// The subcommand has to come first, so the extra options go at the end. Some rows rely on that
// order of checks: the arguments up to there are complete, which leaves the extra option as the
// thing to be refused.
std::vector<std::string> RunArgs(std::vector<std::string> extra) {
  std::vector<std::string> args = {"run", "--plugin", "{plugin}", "--config", "{dir}/config.json"};
  args.insert(args.end(), extra.begin(), extra.end());
  return args;
}

// The file's name has to match the {dir}/config.json that RunArgs passes. A list is returned even
// for this one file, so that it can serve as a row's files directly, be added to as in
// WithWebConfig, or give its first entry to a row with more files, as in RunWithBadColumnMap. The
// devices are JSON texts and may be malformed on purpose.
std::vector<std::pair<std::string, std::string>> ConfigOf(const std::vector<std::string>& devices) {
  return {{"config.json", ConfigText(devices)}};
}
