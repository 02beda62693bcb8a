/*
 * Turns the YAML file into a WebGuard, gathering problems instead of stopping at the first, so
 * that one run shows an operator all that the section readers found. ReadWebConfig checks the top
 * keys against a rule table, then hands each section given to its reader, and they all append to
 * the same problem list. The readers fill a local guard, which replaces the caller's only when
 * that list ends empty. A file that cannot be opened or parsed, or whose top is not a map, ends
 * the reading early with one problem.
 */
#include "exporter/web_config.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <set>

#include <yaml-cpp/yaml.h>

#include "exporter/tls_context_source.h"
#include "exporter/web_config_keys.h"

namespace qiraoid {

namespace {

constexpr char kTls[] = "tls_server_config";
constexpr char kHttp[] = "http_server_config";
constexpr char kUsers[] = "basic_auth_users";

// A rule with a text is a key known but refused: CheckKeys answers rate_limit with this reason
// instead of calling it unknown. The order here is the order in which messages and WebConfigKeys
// list the keys.
const std::vector<KeyRule> kTopRules = {
    {kTls, nullptr},
    {kHttp, nullptr},
    {kUsers, nullptr},
    {"rate_limit", "requests are not limited by rate here, only connections by number"},
};

const std::vector<KeyRule> kHttpRules = {{"http2", nullptr}, {"headers", nullptr}};

// The headers the exporters let the file set, and the values each takes (in any case; none: any).
const std::map<std::string, std::vector<std::string>> kHeaders = {
    {"Content-Security-Policy", {}},
    {"Strict-Transport-Security", {}},
    {"X-Content-Type-Options", {"nosniff"}},
    {"X-Frame-Options", {"deny", "sameorigin"}},
    {"X-XSS-Protection", {}},
};

// The lambda takes unsigned char because std::tolower is undefined for the negative values a plain
// char can hold, as in UTF-8 text.
std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

// "" for a value the header takes, otherwise why not.
std::string HeaderProblem(const std::vector<std::string>& values, const std::string& value) {
  // A line break among them would end the header early and let the rest of the value pass for
  // another header of the answer.
  if (std::any_of(value.begin(), value.end(), [](unsigned char c) { return std::iscntrl(c); })) {
    return "a header's value cannot hold control characters";
  }
  // Only the file's value is lowered, so the values in kHeaders must be written in lower case:
  // "DENY" matches "deny", while "allow" gives "wants deny or sameorigin".
  if (values.empty() || std::find(values.begin(), values.end(), Lower(value)) != values.end()) return "";
  return "wants " + Listed(values, "or");
}

// Names are matched in their exact case, so "x-frame-options" is refused as unknown. A header with
// a null or empty value is accepted but not added to the guard.
void ReadHeaders(const YAML::Node& node, WebGuard* guard, std::vector<std::string>* problems) {
  const std::string where = std::string(kHttp) + ".headers";
  if (!node.IsMap()) return problems->push_back(where + ": wants header names, each with its value");
  std::vector<std::string> names;
  for (const auto& [name, values] : kHeaders) names.push_back(name);
  std::set<std::string> seen;
  for (const auto& entry : node) {
    const std::string name = entry.first.Scalar();
    const auto header = kHeaders.find(name);
    if (!seen.insert(name).second) {
      problems->push_back(where + "." + name + ": named twice");
    } else if (header == kHeaders.end()) {
      problems->push_back(where + "." + name + ": not a header the file may set; it sets " + Listed(names, "and"));
    } else if (!entry.second.IsNull() && !entry.second.IsScalar()) {
      problems->push_back(where + "." + name + ": wants a text");
    } else if (!entry.second.IsNull() && !entry.second.Scalar().empty()) {
      const std::string problem = HeaderProblem(header->second, entry.second.Scalar());
      if (!problem.empty()) problems->push_back(where + "." + name + ": " + problem);
      // Added even when its value was just refused: the problem recorded above makes ReadWebConfig
      // discard this whole guard.
      guard->headers.emplace_back(name, entry.second.Scalar());
    }
  }
}

void ReadHttp(const YAML::Node& node, const std::string& program, WebGuard* guard, std::vector<std::string>* problems) {
  const std::string where = std::string(kHttp) + ".";
  if (!node.IsMap()) return problems->push_back(std::string(kHttp) + ": wants headers");
  CheckKeys(node, where, kHttpRules, program, problems);
  // http2 is among the keys read so that a file saying false, or leaving it out, passes; only true
  // earns this problem.
  if (FlagOf(node, "http2", false, where, problems)) {
    problems->push_back(where + "http2: not honoured: the server speaks HTTP/1.1 only; set it to false");
  }
  if (Given(node, "headers")) ReadHeaders(node["headers"], guard, problems);
}

// Problems name the user but never quote the value, which may be a hash or a password typed in its
// place.
void ReadUsers(const YAML::Node& node, WebGuard* guard, std::vector<std::string>* problems) {
  if (!node.IsMap()) return problems->push_back(std::string(kUsers) + ": wants user names, each with a bcrypt hash");
  std::set<std::string> seen;
  for (const auto& entry : node) {
    const std::string user = entry.first.IsScalar() ? entry.first.Scalar() : "";
    // Basic authentication sends "user:password" and splits it at the first colon, so a name
    // holding one could never match.
    if (user.empty() || user.find(':') != std::string::npos) {
      problems->push_back(std::string(kUsers) + ": a user name must be text without a colon");
    } else if (!seen.insert(user).second) {
      // Names are remembered apart from guard->users, so a repeat is noticed even when the first
      // entry's hash was refused.
      problems->push_back(std::string(kUsers) + "." + user + ": named twice");
    } else if (!entry.second.IsScalar() || !IsBcryptHash(entry.second.Scalar())) {
      problems->push_back(std::string(kUsers) + "." + user + ": not a bcrypt hash ($2a$, $2b$ or $2y$)");
    } else {
      guard->users[user] = entry.second.Scalar();
    }
  }
}

// One line, in one write: stderr is unbuffered.
std::function<void(const std::string&)> ToStandardError(const std::string& program) {
  return [program](const std::string& line) { std::fprintf(stderr, "%s: %s\n", program.c_str(), line.c_str()); };
}

}  // namespace

std::string WebConfigKeys() { return ReadKeys(kTopRules); }

std::string WebGuardWarning(const WebGuard& guard) {
  if (guard.tls) return "";
  if (guard.users.empty()) return "serves plain HTTP to anyone: the file turns on neither TLS nor users";
  return std::string(kUsers) + " without " + kTls + ": passwords cross the network in clear";
}

std::vector<std::string> ReadWebConfig(const std::string& path, const std::string& program, WebGuard* guard,
                                       std::function<void(const std::string& line)> tell) {
  std::vector<std::string> problems;
  // Opened once beforehand for the system's reason in errno, which yaml-cpp's own exception for an
  // unreadable file does not carry.
  if (!std::ifstream(path)) return {std::string("cannot be read: ") + std::strerror(errno)};
  YAML::Node loaded;
  try {
    loaded = YAML::LoadFile(path);
  } catch (const YAML::Exception& error) {
    return {"line " + std::to_string(error.mark.line + 1) + ": not YAML: " + error.msg};
  }
  // Lookups go through a const reference because operator[] on a non-const node may create the key
  // it is asked for.
  const YAML::Node& root = loaded;
  // Must come before tell is copied into the guard and moved to the TLS source below, so both get
  // the default too.
  if (!tell) tell = ToStandardError(program);
  WebGuard read;
  read.realm = program;
  read.tell = tell;
  if (root.IsNull()) {  // empty: neither TLS nor authentication, as for the exporters
    *guard = std::move(read);
    return {};
  }
  if (!root.IsMap()) return {"wants " + ReadKeys(kTopRules) + " at the top"};
  CheckKeys(root, "", kTopRules, program, &problems);
  if (Given(root, kTls)) read.tls = TlsContextSource::Read(root[kTls], path, program, std::move(tell), &problems);
  if (Given(root, kHttp)) ReadHttp(root[kHttp], program, &read, &problems);
  if (Given(root, kUsers)) ReadUsers(root[kUsers], &read, &problems);
  // With any problem the caller's guard stays as it was.
  if (problems.empty()) *guard = std::move(read);
  return problems;
}

}  // namespace qiraoid
