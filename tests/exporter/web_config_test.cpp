// The reader of --web-config against good and bad files: what a good one turns on, for a bad one
// the key each problem names, never the hash or the key's text; and the line an open guard gets.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "exporter/web_config.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/web_guard_files.h"

namespace qiraoid {
namespace {

// The text that the bad basic_auth_users rows give in place of a hash, once bare and once behind
// another kind's prefix. The test searches each problem for it, so it must match the table letter
// for letter, or the search proves nothing.
const char kNotAHash[] = "s3cret-not-a-hash";

// One configuration and what reading it must give. The fields tls, users and headers are compared
// for a good file alone; a bad one must leave the guard without TLS and users whatever its row
// says.
struct Case {
  const char* what;
  // "{cert}", "{key}" and "{hash}" stand for a certificate, its key and a good bcrypt hash, "{tls}"
  // for tls_server_config with those two files, "{other_key}" for another certificate's key,
  // "{cert_pem}", "{key_pem}" and "{other_key_pem}" for the keys' text as YAML block scalars;
  // nullptr: no file at all.
  const char* text;
  // Goes through Filled as the file's text does, so it may hold {cert} or {other_key} where the
  // message names a path.
  const char* problem;  // a part of the only problem, or nullptr for a good file
  bool tls;
  std::size_t users;
  // Last and with a default, so a row that expects no headers can stop at users.
  std::size_t headers = 0;
};

// Text after {tls} is indented by two where it carries on the tls_server_config map that {tls}
// leaves open; unindented text starts a new key at the top. So {tls} followed by an indented
// key_file names that key twice. A bad row must raise exactly one problem, so all of it but the
// fault under test has to be good. The row with three headers expects 2, as the one with an empty
// value is not counted. The test writes not-pem.txt beside the configuration, but no absent.pem.
const Case kCases[] = {
    {"empty: neither TLS nor users", "", nullptr, false, 0},
    {"TLS only", "{tls}", nullptr, true, 0},
    {"files relative to the configuration", "tls_server_config:\n  cert_file: cert.pem\n  key_file: key.pem\n", nullptr,
     true, 0},
    {"certificate and key inline", "tls_server_config:\n  cert: |\n{cert_pem}  key: |\n{key_pem}", nullptr, true, 0},
    {"users only", "basic_auth_users:\n  alice: {hash}\n  bob: {hash}\n", nullptr, false, 2},
    {"both", "{tls}basic_auth_users:\n  alice: {hash}\n", nullptr, true, 1},
    {"client certificates checked against a CA, TLS 1.3 only, headers",
     "{tls}  client_auth_type: RequireAndVerifyClientCert\n"
     "  client_ca_file: {cert}\n  min_version: TLS13\nhttp_server_config:\n  http2: false\n  headers:\n"
     "    X-Frame-Options: DENY\n    Content-Security-Policy: \"default-src 'self'\"\n    X-XSS-Protection: \"\"\n",
     nullptr, true, 0, 2},
    {"every TLS choice",
     "{tls}  min_version: TLS12\n  max_version: TLS13\n"
     "  cipher_suites: [TLS_ECDHE_ECDSA_WITH_AES_128_GCM_SHA256, TLS_AES_128_GCM_SHA256]\n"
     "  curve_preferences: [X25519, CurveP256]\n  prefer_server_cipher_suites: false\n",
     nullptr, true, 0},
    {"any client certificate, unchecked", "{tls}  client_auth_type: RequireAnyClientCert\n", nullptr, true, 0},
    {"client certificates checked against the system's CAs", "{tls}  client_auth_type: VerifyClientCertIfGiven\n",
     nullptr, true, 0},
    {"no file", nullptr, "cannot be read: No such file or directory", false, 0},
    {"not YAML", "tls_server_config:\n  cert_file: [a\n", "line 3: not YAML", false, 0},
    {"not a map", "- a\n", "wants tls_server_config, http_server_config and basic_auth_users at the top", false, 0},
    {"unknown key", "web_server:\n  x: 1\n",
     "web_server: not a key zrmhost reads; it reads tls_server_config, http_server_config and basic_auth_users", false,
     0},
    {"a mistyped key", "basic_auth_user:\n  x: y\n",
     "basic_auth_user: not a key zrmhost reads; did you mean basic_auth_users? it reads tls_server_config, "
     "http_server_config and basic_auth_users",
     false, 0},
    {"a mistyped TLS key", "{tls}  min_verison: TLS13\n",
     "tls_server_config.min_verison: not a key zrmhost reads; did you mean min_version? it reads cert,", false, 0},
    {"unknown TLS key", "{tls}  ca_file: {cert}\n",
     "tls_server_config.ca_file: not a key zrmhost reads; it reads cert, cert_file, key", false, 0},
    {"a key named twice", "{tls}  key_file: {key}\n", "tls_server_config.key_file: named twice", false, 0},
    {"HTTP/2", "http_server_config:\n  http2: true\n", "http_server_config.http2: not honoured: ", false, 0},
    {"a rate limit", "rate_limit:\n  interval: 1s\n  burst: 5\n", "rate_limit: not honoured: ", false, 0},
    {"client names to match",
     "{tls}  client_auth_type: RequireAndVerifyClientCert\n  client_ca_file: {cert}\n  client_allowed_sans: [a]\n",
     "tls_server_config.client_allowed_sans: not honoured: ", false, 0},
    {"client authentication in the wrong case", "{tls}  client_auth_type: requireandverifyclientcert\n",
     "tls_server_config.client_auth_type: requireandverifyclientcert is not one; did you mean "
     "RequireAndVerifyClientCert? wants NoClientCert,",
     false, 0},
    {"unknown client authentication", "{tls}  client_auth_type: x\n",
     "tls_server_config.client_auth_type: x is not one; wants NoClientCert, RequestClientCert, RequireAnyClientCert, "
     "VerifyClientCertIfGiven or RequireAndVerifyClientCert",
     false, 0},
    {"a CA without client certificates", "{tls}  client_ca_file: {cert}\n",
     "tls_server_config.client_ca_file: names a CA, but client_auth_type NoClientCert asks clients for no certificate",
     false, 0},
    {"a CA file without a certificate",
     "{tls}  client_auth_type: RequireAndVerifyClientCert\n  client_ca_file: not-pem.txt\n",
     "not-pem.txt holds no PEM certificate", false, 0},
    {"TLS 1.0", "{tls}  min_version: TLS10\n",
     "tls_server_config.min_version: TLS10 is not offered; wants TLS12 or TLS13", false, 0},
    {"the highest version below the lowest", "{tls}  min_version: TLS13\n  max_version: TLS12\n",
     "tls_server_config.max_version: TLS12 is below min_version TLS13", false, 0},
    {"an unknown cipher suite", "{tls}  cipher_suites: [TLS_ECDHE_ECDSA_WITH_AES_128_GCM_SHA256, TLS_FAST]\n",
     "tls_server_config.cipher_suites: TLS_FAST is not a cipher suite", false, 0},
    {"cipher suites not a list", "{tls}  cipher_suites: all\n",
     "tls_server_config.cipher_suites: wants a list of names", false, 0},
    {"an unknown curve", "{tls}  curve_preferences: [CurveP224]\n",
     "tls_server_config.curve_preferences: CurveP224 is not a curve; wants CurveP256, CurveP384, CurveP521 or X25519",
     false, 0},
    {"a preference not a flag", "{tls}  prefer_server_cipher_suites: maybe\n",
     "tls_server_config.prefer_server_cipher_suites: wants true or false", false, 0},
    {"certificate inline and in a file",
     "tls_server_config:\n  cert: |\n{cert_pem}  cert_file: {cert}\n"
     "  key_file: {key}\n",
     "tls_server_config.cert: give cert or cert_file, not both", false, 0},
    {"a header the exporters do not set", "http_server_config:\n  headers:\n    Server: zrmhost\n",
     "http_server_config.headers.Server: not a header the file may set", false, 0},
    {"a header's value it does not take", "http_server_config:\n  headers:\n    X-Frame-Options: allow\n",
     "http_server_config.headers.X-Frame-Options: wants deny or sameorigin", false, 0},
    {"no key file", "tls_server_config:\n  cert_file: {cert}\n", "tls_server_config.key_file: missing", false, 0},
    {"no certificate file", "tls_server_config:\n  key_file: {key}\n", "tls_server_config.cert_file: missing", false,
     0},
    {"missing certificate", "tls_server_config:\n  cert_file: absent.pem\n  key_file: {key}\n",
     "tls_server_config.cert_file: cannot read", false, 0},
    {"certificate not PEM", "tls_server_config:\n  cert_file: not-pem.txt\n  key_file: {key}\n",
     "tls_server_config.cert_file: ", false, 0},
    {"key not the certificate's", "tls_server_config:\n  cert_file: {cert}\n  key_file: {other_key}\n",
     "tls_server_config.key_file: {other_key} is not the key of cert_file's certificate", false, 0},
    {"inline key not the certificate's", "tls_server_config:\n  cert_file: {cert}\n  key: |\n{other_key_pem}",
     "tls_server_config.key: the text is not the key of cert_file's certificate", false, 0},
    {"key file a certificate", "tls_server_config:\n  cert_file: {cert}\n  key_file: {cert}\n",
     "tls_server_config.key_file: {cert} is not an unencrypted PEM private key", false, 0},
    {"not a bcrypt hash", "basic_auth_users:\n  alice: s3cret-not-a-hash\n",
     "basic_auth_users.alice: not a bcrypt hash", false, 0},
    {"a hash of another kind", "basic_auth_users:\n  alice: $6$salt$s3cret-not-a-hash\n",
     "basic_auth_users.alice: not a bcrypt hash", false, 0},
    {"a user named twice", "basic_auth_users:\n  alice: {hash}\n  alice: {hash}\n",
     "basic_auth_users.alice: named twice", false, 0},
    {"users not a map", "basic_auth_users: alice\n", "basic_auth_users: wants user names", false, 0},
};

// The file's text indented by four, as a YAML block scalar under a key indented by two.
std::string Indented(const std::string& file) {
  // A file that cannot be opened gives no lines, so the result is then an empty text and not an
  // error.
  std::ifstream in(file);
  std::string text;
  // getline drops the newline, so it is put back. Every line must be indented deeper than the cert
  // or key line above it, or YAML would end the block scalar there.
  for (std::string line; std::getline(in, line);) text += "    " + line + "\n";
  return text;
}

// What Filled puts in: dir is the folder that holds cert.pem and key.pem, other_key is the path of
// a key file, and hash is the hash itself, not a path.
struct Files {
  std::string dir;
  std::string other_key;
  std::string hash;
};

std::string Filled(std::string text, const Files& files) {
  // {tls} comes first because its value holds {cert} and {key}, which the entries after it
  // replace; placed later, it would leave those two in the text. The closing brace is part of each
  // name, so {key} does not match within {key_pem} or {other_key}.
  const std::pair<std::string, std::string> names[] = {
      {"{tls}", "tls_server_config:\n  cert_file: {cert}\n  key_file: {key}\n"},
      {"{cert}", files.dir + "/cert.pem"},
      {"{key}", files.dir + "/key.pem"},
      {"{other_key}", files.other_key},
      {"{hash}", files.hash},
      {"{cert_pem}", Indented(files.dir + "/cert.pem")},
      {"{key_pem}", Indented(files.dir + "/key.pem")},
      {"{other_key_pem}", Indented(files.other_key)}};
  for (const auto& [name, value] : names) {
    // Searches again from the start after each replacement, so a name used twice, such as {hash}
    // for alice and bob, is replaced both times. A value that held its own name would keep this
    // loop going for ever.
    for (auto at = text.find(name); at != std::string::npos; at = text.find(name)) text.replace(at, name.size(), value);
  }
  return text;
}

TEST(WebConfig, GoodFilesGuardAndBadOnesNameTheirKey) {
  ScratchDir dir;
  WriteSelfSignedCertificate(dir.path());
  // A folder of its own keeps the second pair from overwriting the first, so that its key belongs
  // to another certificate than the cert.pem in dir.
  ScratchDir other;
  // One hash serves all rows, as bcrypt is slow by design and the reader needs only a well-formed
  // one.
  const Files files{dir.path(), WriteSelfSignedCertificate(other.path()).key, BcryptHash("pw")};
  dir.Write("not-pem.txt", "not a certificate\n");

  for (const Case& test : kCases) {
    const std::string path = dir.path() + "/web.yml";
    // All rows share one path, so the file of the row before has to go; otherwise the row with
    // nullptr would read that file instead of finding none. The result is ignored, since the first
    // time there is nothing to remove.
    std::remove(path.c_str());
    if (test.text != nullptr) dir.Write("web.yml", Filled(test.text, files));
    // Fresh for each row, so that nothing an earlier row turned on can pass for this one's.
    WebGuard guard;
    const std::vector<std::string> problems = ReadWebConfig(path, "zrmhost", &guard);
    if (test.problem == nullptr) {
      // The message is built only when the expectation fails, and then problems is not empty, so
      // front() has an element to give.
      EXPECT_TRUE(problems.empty()) << test.what << ": " << problems.front();
      EXPECT_EQ(guard.tls != nullptr, test.tls) << test.what;
      EXPECT_EQ(guard.users.size(), test.users) << test.what;
      EXPECT_EQ(guard.headers.size(), test.headers) << test.what;
      EXPECT_EQ(guard.realm, "zrmhost") << test.what;
      continue;
    }
    // Ends the whole test on failure, because the lines below read problems[0]. The message shows
    // the second problem: a size that is neither 1 nor 0 is at least 2, so problems[1] exists.
    ASSERT_EQ(problems.size(), 1u) << test.what << ": " << (problems.empty() ? "" : problems[1]);
    // A part is enough, so a row can give the key and the start of the message and leave out the
    // rest, such as a long list of the keys that are read.
    EXPECT_NE(problems[0].find(Filled(test.problem, files)), std::string::npos) << test.what << ": " << problems[0];
    EXPECT_EQ(problems[0].find(kNotAHash), std::string::npos) << test.what << ": " << problems[0];
    // These words stand in the armour line of a PEM private key, so finding them would mean that
    // key text had reached the message.
    EXPECT_EQ(problems[0].find("PRIVATE KEY"), std::string::npos) << test.what << ": " << problems[0];
    // A bad file turns on nothing, not even its good parts: the row with the unknown cipher suite
    // has a matching certificate and key, and tls must still be null.
    EXPECT_EQ(guard.tls, nullptr) << test.what;
    EXPECT_TRUE(guard.users.empty()) << test.what;
  }
}

// TLS and users alone decide the line: headers do not count as a guard, so the row that sets only
// X-Frame-Options gets the same line as the empty file. TLS without users gets none.
TEST(WebConfig, PlainHttpAndPasswordsInClearAreToldInALine) {
  ScratchDir dir;
  WriteSelfSignedCertificate(dir.path());
  const std::string users = "basic_auth_users:\n  alice: " + BcryptHash("pw") + "\n";
  // The text is a std::string because the rows with users join a hash made at run time; an empty
  // warning means that there is nothing to tell.
  const struct {
    std::string text;
    const char* warning;
  } cases[] = {
      {"", "serves plain HTTP to anyone: the file turns on neither TLS nor users"},
      {"http_server_config:\n  headers:\n    X-Frame-Options: deny\n",
       "serves plain HTTP to anyone: the file turns on neither TLS nor users"},
      {users, "basic_auth_users without tls_server_config: passwords cross the network in clear"},
      {"{tls}" + users, ""},
      {"{tls}", ""},
  };
  for (const auto& test : cases) {
    WebGuard guard;
    // The empty other_key and hash leave no trace, since no text here names them and users already
    // carries its hash. Filled still tries to open the empty path, which only gives an empty text.
    ASSERT_EQ(ReadWebConfig(dir.Write("web.yml", Filled(test.text, {dir.path(), "", ""})), "zrmhost", &guard),
              std::vector<std::string>{})
        << test.text;
    EXPECT_EQ(WebGuardWarning(guard), test.warning) << test.text;
  }
}

}  // namespace
}  // namespace qiraoid
