// zrmhost check: every problem of a configuration, the runner's keys and the plug-in's settings,
// each with the key probably meant, of a column map and of a web configuration; exit 0 with none, 1
// otherwise; never a secret in what it says.
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/runner/program/bad_input.h"
#include "tests/support/event_log.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/subprocess.h"
#include "tests/support/web_guard_files.h"

namespace {

// Runs the zrmhost binary as a child process with its check command on files written to a scratch
// directory, and judges it by exit code, standard output and standard error alone. Tests that need
// only a configuration text go through Check; those that add a column map or a web configuration
// build the command line themselves, because the expected lines contain the file paths. Most tests
// split the output into lines and compare them in order, so a missing, extra or moved line fails.
// Secrets and hashes are planted in the input and then searched for in the output.
ProcessResult Check(const std::string& text) {
  ScratchDir dir;
  // The scratch directory is a local of this function, so it outlives the child process and the
  // file is there for as long as the check reads it.
  return RunProcess({ZRMHOST_PATH, "check", "--config", dir.Write("config.json", text)});
}

TEST(RunnerCheck, ListsEveryProblemOfEveryDeviceWithTheNearestKey) {
  // Each device carries a different kind of fault: a mistyped key beside the settings, mistyped
  // and refused settings, then a repeated id with an unusable address. The secret sits under the
  // mistyped "comunity", where the key's name does not mark it as one.
  const ProcessResult result = Check(ConfigText({
      R"({"id": 12, "agent": "udp:127.0.0.1:161", "address": 4, "appsetting": {"b_mode": "2"}})",
      R"({"id": 13, "agent": "udp:127.0.0.1:161", "address": 5, "appSetting": {"b_mode": "2",
          "max_repetition": 10, "comunity": ")" +
          kSecret + R"(", "retries": "many"}})",
      R"({"id": 13, "agent": "udp:999.0.0.1", "address": 4})",
  }));
  EXPECT_EQ(result.exit_code, 1) << result.err;
  const std::vector<std::string> lines = Lines(result.out);
  // Order matters, as line i is compared with entry i. For devices[1] the text has max_repetition
  // before comunity, yet comunity is reported first, and both unread keys come before the refused
  // retries value, so the order is not that of the text.
  const std::vector<std::string> expected = {
      // NOLINTNEXTLINE(bugprone-suspicious-missing-comma): two lines too long for one literal each
      "devices[0] (id 12) has a key \"appsetting\" that neither the runner nor the device reads; did you mean "
      "appSetting?",
      "devices[1] (id 13): appSetting key \"comunity\" is not one the device reads; did you mean community?",
      "devices[1] (id 13): appSetting key \"max_repetition\" is not one the device reads; did you mean "
      "max_repetitions?",
      "devices[1] (id 13): appSetting.retries refused: needs a whole number from 0 to 10",
      "devices[2] repeats id 13",
      "devices[2] (id 13) has an \"agent\" that is not a usable SNMP address",
  };
  // An assertion rather than an expectation, because the loop runs to lines.size() and would index
  // past the end of expected if there were more lines.
  ASSERT_EQ(lines.size(), expected.size()) << result.out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_NE(lines[i].find(expected[i]), std::string::npos) << lines[i];
    // Searching backwards from position 0 can match only at position 0, so this is a test for a
    // prefix.
    EXPECT_EQ(lines[i].rfind("configuration ", 0), 0u) << lines[i];
  }
  EXPECT_EQ(result.out.find(kSecret), std::string::npos);
  EXPECT_EQ(result.err, "");
}

TEST(RunnerCheck, AMistypedAccessKeyAndARefusedCombinationAreNamed) {
  // The secret appears twice, under the well-spelt auth_passphrase and under the mistyped
  // priv_pasphrase, and neither may be echoed.
  const ProcessResult result = Check(ConfigText({R"({"id": 1, "agent": "udp:127.0.0.1", "address": 1,
      "appSetting": {"snmp_version": "3", "security_name": "poller", "security_level": "authPriv",
                     "auth_protocol": "SHA", "auth_passphrase": ")" +
                                                 kSecret + R"(",
                     "priv_pasphrase": ")" + kSecret +
                                                 R"("}})"}));
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_NE(result.out.find("appSetting key \"priv_pasphrase\" is not one the device reads; did you mean "
                            "priv_passphrase?"),
            std::string::npos)
      << result.out;
  // The text has no priv_protocol at all. The refusal comes from security_level authPriv, which
  // needs one, so it shows settings being judged together and not only one by one.
  EXPECT_NE(result.out.find("appSetting.priv_protocol refused: needs DES, AES, AES-192 or AES-256"), std::string::npos)
      << result.out;
  EXPECT_EQ(result.out.find(kSecret), std::string::npos);
}

TEST(RunnerCheck, AGoodConfigurationPassesAndAnEmptyOneIsCalledEmpty) {
  // The second device leaves the port out of its agent address and adds a thresholdSetting; both
  // must pass without a problem.
  const ProcessResult good = Check(ConfigText({DeviceText(12, "udp:127.0.0.1:161", 4, 2),
                                               R"({"id": 13, "agent": "udp:127.0.0.1", "address": 5,
          "appSetting": {"b_mode": "3", "retransmission": "adaptive"},
          "thresholdSetting": {"k1": {"SignalName": "x", "NMAlarmID": "7", "ID": "1", "SignalNumber": "3"}}})"}));
  EXPECT_EQ(good.exit_code, 0) << good.out;
  EXPECT_NE(good.out.find(": no problem found"), std::string::npos) << good.out;

  // An empty list is well-formed JSON but leaves nothing to run, so it counts as a problem of its
  // own, apart from the parse failure below.
  const ProcessResult empty = Check("{\"devices\": []}");
  EXPECT_EQ(empty.exit_code, 1);
  EXPECT_NE(empty.out.find("has an empty \"devices\" list"), std::string::npos) << empty.out;

  const ProcessResult not_json = Check("{\"devices\": [");
  EXPECT_EQ(not_json.exit_code, 1);
  EXPECT_NE(not_json.out.find("is not valid JSON"), std::string::npos) << not_json.out;
}

// With --column-map, the map's problems follow the configuration's, each naming its line; a good
// map is said to be so, and a map that cannot be read is named.
TEST(RunnerCheck, AColumnMapIsCheckedAsRunAndDumpReadIt) {
  ScratchDir dir;
  const std::string config = dir.Write("config.json", ConfigText({DeviceText(12, "udp:127.0.0.1:161", 4, 2)}));
  const std::string good = dir.Write("good.map", "# known from the manual\n12 phase_voltage volts phase=L1\n");
  const std::string bad = dir.Write("bad.map", "12 phase_voltage volts phase=L1\n1500 x\n13 phase_voltage volts\n");
  struct Case {
    std::string map;
    int exit_code;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {good, 0, {"configuration " + config + ": no problem found", "column map " + good + ": no problem found"}},
      {bad,
       1,
       {"configuration " + config + ": no problem found", bad + ":2: column 1500 is not in 1-1397",
        bad + ":3: metric phase_voltage_volts is labelled {phase} on line 1, here {}"}},
      {dir.path() + "/absent.map",
       1,
       {"configuration " + config + ": no problem found",
        "cannot read column map " + dir.path() + "/absent.map: No such file or directory"}},
  };
  // The configuration is the same good one each time, so a non-zero exit can come only from the
  // map. Lines are compared whole here, paths included.
  for (const Case& each : cases) {
    const ProcessResult result = RunProcess({ZRMHOST_PATH, "check", "--config", config, "--column-map", each.map});
    EXPECT_EQ(result.exit_code, each.exit_code) << each.map;
    EXPECT_EQ(Lines(result.out), each.lines) << each.map;
    EXPECT_EQ(result.err, "") << each.map;
  }
}

// Labels: each bad one is one line naming the device and the label; good ones pass. A repeated
// label is a repeated key, which the JSON reader refuses with its line.
TEST(RunnerCheck, EachBadLabelIsNamedWithItsDevice) {
  // The labels are spliced in as raw JSON, not quoted, so a case can also pass something that is
  // no object, such as an array.
  const auto device = [](const std::string& labels) {
    return R"({"id": 12, "agent": "udp:127.0.0.1:161", "address": 4, "labels": )" + labels + "}";
  };
  struct Case {
    std::string labels;
    std::string line;  // "" for none
  };
  std::string many = "{";
  // Builds "l0" to "l32", which is 33 labels, one more than the 32 allowed. The comma goes before
  // every entry but the first, so the text stays valid JSON and only the count is at fault.
  for (int index = 0; index < 33; ++index) many += (index ? ",\"l" : "\"l") + std::to_string(index) + "\": \"x\"";
  many += "}";
  // The last case holds the bytes ff fe, which are not valid UTF-8. It is an ordinary literal
  // because a raw one would keep the escapes as plain characters.
  const Case cases[] = {
      {R"({"name": "Cabinet A-3", "site": "north hall", "rack": "R12", "note": "<b>&\"ä"})", ""},
      {R"({"name": "Cabinet A-3", "site": "north", "site": "south"})", "Duplicate key: 'site'"},
      {R"(["north"])", "devices[0] (id 12) has \"labels\" that are not an object of label names and texts"},
      {many, "devices[0] (id 12) has 33 labels; a device takes at most 32"},
      {R"({"device": "x"})", "devices[0] (id 12) has a label \"device\" that is the pages' or Prometheus' own"},
      {R"({"job": "x"})", "devices[0] (id 12) has a label \"job\" that is the pages' or Prometheus' own"},
      {R"({"__name__": "x"})", "devices[0] (id 12) has a label \"__name__\" that is not a label name: names starting"},
      {R"({"exported_site": "x"})", "devices[0] (id 12) has a label \"exported_site\" that is the pages' own"},
      {R"({"2nd": "x"})", "devices[0] (id 12) has a label \"2nd\" that is not a label name: letters, digits and _"},
      {R"({"rack-row": "x"})", "devices[0] (id 12) has a label \"rack-row\" that is not a label name"},
      {R"({"": "x"})", "devices[0] (id 12) has a label \"\" that has no name"},
      {R"({"floor": 2})", "devices[0] (id 12) has a label \"floor\" whose value is not a text"},
      {R"({"site": {"hall": "north"}})", "devices[0] (id 12) has a label \"site\" whose value is not a text"},
      {"{\"site\": \"\xff\xfe\"}", "devices[0] (id 12) has a label \"site\" whose value is not a text"},
  };
  for (const Case& each : cases) {
    const ProcessResult result = Check(ConfigText({device(each.labels)}));
    const std::vector<std::string> lines = Lines(result.out);
    // A good case must leave the loop here: the checks below expect exit code 1.
    if (each.line.empty()) {
      EXPECT_EQ(result.exit_code, 0) << result.out;
      continue;
    }
    EXPECT_EQ(result.exit_code, 1) << each.labels;
    // One fault must give exactly one line, even for 33 labels, and lines[0] is read next.
    ASSERT_EQ(lines.size(), 1u) << result.out;
    EXPECT_NE(lines[0].find(each.line), std::string::npos) << lines[0];
  }
}

// A web configuration is checked as run reads it, plain and over TLS alike: a good one passes; one
// with problems has each named by its key, and no hash or key text; a guard that leaves the page
// or its passwords open is a warning, not a problem; a file that cannot be read is a problem.
TEST(RunnerCheck, AWebConfigurationIsCheckedAsRunReadsItWithWhatItLeavesOpen) {
  ScratchDir dir;
  WriteSelfSignedCertificate(dir.path());  // cert.pem, key.pem
  WriteCertificate(dir.path(), "other", nullptr);  // other.key, not cert.pem's key
  // The names have no directory, while the expected messages show them under the scratch
  // directory: they are resolved beside the web configuration, so the certificates must be written
  // there too.
  const std::string tls = "tls_server_config:\n  cert_file: cert.pem\n  key_file: key.pem\n";
  const std::string hash = BcryptHash("pw");
  const std::string users = "basic_auth_users:\n  prometheus: " + hash + "\n";
  struct Case {
    const char* name;
    // Keeps an empty file apart from an absent one: "" is a valid configuration that only earns a
    // warning, while no file is a problem.
    std::optional<std::string> text;  // none: no file
    int exit_code;
    std::vector<std::string> lines;  // each a part of its line, after "web configuration FILE: "
  };
  // Warnings come before "no problem found" and leave the exit code at 0. The plain case with
  // problems has users without TLS, yet expects no warning line among its four.
  const Case cases[] = {
      {"plain, guarded",
       users,
       0,
       {"warning: basic_auth_users without tls_server_config: passwords cross the network in clear",
        "no problem found"}},
      {"TLS, guarded",
       tls + users + "http_server_config:\n  headers:\n    X-Frame-Options: deny\n",
       0,
       {"no problem found"}},
      {"plain, open",
       "",
       0,
       {"warning: serves plain HTTP to anyone: the file turns on neither TLS nor users", "no problem found"}},
      // Encrypted without users, as the exporters serve it: no warning.
      {"TLS, open", tls, 0, {"no problem found"}},
      {"plain, with problems",
       "basic_auth_user: {}\nrate_limit: {}\nhttp_server_config:\n  http2: true\nbasic_auth_users:\n  alice: " +
           kSecret + "\n",
       1,
       {"basic_auth_user: not a key zrmhost reads; did you mean basic_auth_users?", "rate_limit: not honoured",
        "http_server_config.http2: not honoured", "basic_auth_users.alice: not a bcrypt hash"}},
      {"TLS, with problems",
       "tls_server_config:\n  cert_file: cert.pem\n  key_file: other.key\n  ca_file: ca.pem\n"
       "  client_auth_type: RequireAndVerifyClientCrt\n  min_version: TLS13\n  max_version: TLS12\n",
       1,
       {"tls_server_config.ca_file: not a key zrmhost reads",
        "tls_server_config.key_file: " + dir.path() + "/other.key is not the key of cert_file's certificate",
        "client_auth_type: RequireAndVerifyClientCrt is not one; did you mean RequireAndVerifyClientCert?",
        "tls_server_config.max_version: TLS12 is below min_version TLS13"}},
      {"plain, missing", std::nullopt, 1, {"cannot be read: No such file or directory"}},
      {"TLS, missing",
       "tls_server_config:\n  cert_file: absent.pem\n  key_file: key.pem\n",
       1,
       {"tls_server_config.cert_file: cannot read " + dir.path() + "/absent.pem"}},
  };
  for (const Case& each : cases) {
    const std::string path = dir.path() + "/web.yml";
    // All cases share one path, so the file of the case before must go; otherwise "plain, missing"
    // would find the one left by "TLS, with problems". The result is ignored because the first
    // case has nothing to remove.
    std::remove(path.c_str());
    if (each.text) dir.Write("web.yml", *each.text);
    const ProcessResult result = RunProcess({ZRMHOST_PATH, "check", "--web-config", path});
    EXPECT_EQ(result.exit_code, each.exit_code) << each.name << "\n" << result.out;
    const std::vector<std::string> lines = Lines(result.out);
    ASSERT_EQ(lines.size(), each.lines.size()) << each.name << "\n" << result.out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      EXPECT_EQ(lines[i].rfind("web configuration " + path + ": ", 0), 0u) << each.name << ": " << lines[i];
      EXPECT_NE(lines[i].find(each.lines[i]), std::string::npos) << each.name << ": " << lines[i];
    }
    EXPECT_EQ(result.out.find(kSecret), std::string::npos) << each.name;
    // The hash is looked for even in the cases that pass, since a correct entry must not be echoed
    // either.
    EXPECT_EQ(result.out.find(hash), std::string::npos) << each.name;
    EXPECT_EQ(result.err, "") << each.name;
  }
}

// Given beside a configuration, the web configuration's lines follow the others', and any file's
// problem fails the check.
TEST(RunnerCheck, AWebConfigurationIsCheckedBesideTheConfiguration) {
  ScratchDir dir;
  const std::string config = dir.Write("config.json", ConfigText({DeviceText(12, "udp:127.0.0.1:161", 4, 2)}));
  // The value "x" is no bcrypt hash. The configuration beside it is good, so the exit code of 1
  // must come from this file.
  const std::string web = dir.Write("web.yml", "basic_auth_users:\n  alice: x\n");
  const ProcessResult result = RunProcess({ZRMHOST_PATH, "check", "--config", config, "--web-config", web});
  EXPECT_EQ(result.exit_code, 1);
  // Whole lines are compared, which fixes the order of the two files and shows that nothing else
  // is printed.
  EXPECT_EQ(Lines(result.out),
            (std::vector<std::string>{
                "configuration " + config + ": no problem found",
                "web configuration " + web + ": basic_auth_users.alice: not a bcrypt hash ($2a$, $2b$ or $2y$)"}));
}

}  // namespace
