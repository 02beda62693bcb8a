/*
 * Starts a Prometheus server on a loopback port and reads the JSON of its HTTP API. The
 * constructor writes the configuration and launches the process without waiting for it to answer.
 * Until it does, ApiData gives null, which Value turns into "" and Alerts into an empty list, so
 * the polling in Await covers the start-up as well.
 */
#include "tests/support/prometheus_server.h"

#include <sys/socket.h>
#include <netinet/in.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <system_error>
#include <thread>
#include <vector>

#include <json/reader.h>

#include "tests/support/http_client.h"

namespace {

unsigned short FreeLoopbackPort() {
  const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  // The port in the zeroed address is 0, which makes bind pick a free one; getsockname then reads
  // back which. The socket is closed before returning so that Prometheus can bind the port itself.
  if (::bind(socket, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
      ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    // Kept before close, which may overwrite errno.
    const int error = errno;
    ::close(socket);
    throw std::system_error(error, std::generic_category(), "a free loopback port for Prometheus");
  }
  ::close(socket);
  return ntohs(address.sin_port);
}

std::string UrlEncoded(const std::string& text) {
  std::string encoded;
  // The unsigned type matters for bytes from 0x80 up: a negative char is not valid for isalnum and
  // would print as more than two hex digits. "{" becomes "%7B", which with its terminator fills
  // the four characters of `escape`.
  for (const unsigned char c : text) {
    if (std::isalnum(c) || c == '_' || c == '.') {
      encoded += static_cast<char>(c);
    } else {
      char escape[4];
      std::snprintf(escape, sizeof escape, "%%%02X", c);
      encoded += escape;
    }
  }
  return encoded;
}

// The answer's "data", or null when the API did not answer with one.
Json::Value ApiData(unsigned short port, const std::string& path) {
  const HttpAnswer answer = HttpRequest(port, "GET", path);
  Json::Value reply;
  std::string errors;
  const std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
  if (answer.status != 200 ||
      !reader->parse(answer.body.data(), answer.body.data() + answer.body.size(), &reply, &errors)) {
    return Json::Value();
  }
  return reply["data"];
}

std::map<std::string, std::string> Strings(const Json::Value& object) {
  std::map<std::string, std::string> strings;
  // getMemberNames needs an object, so a missing "labels" or "annotations" gives an empty map
  // here.
  if (!object.isObject()) return strings;
  for (const std::string& name : object.getMemberNames()) strings[name] = object[name].asString();
  return strings;
}

}  // namespace

Prometheus::Prometheus(const std::string& jobs, const std::vector<std::string>& rule_files)
    : port_(FreeLoopbackPort()) {
  std::string rules;
  // The heading is written only before the first file: "a.yml" gives "rule_files:\n  - a.yml\n",
  // and an empty list leaves the key out altogether.
  for (const std::string& file : rule_files) rules += (rules.empty() ? "rule_files:\n" : "") + ("  - " + file + "\n");
  const std::string config =
      dir_.Write("prometheus.yml",
                 "global:\n  scrape_interval: 1s\n  evaluation_interval: 1s\n" + rules + "scrape_configs:\n" + jobs);
  // process_ is declared after dir_ and so destroyed first: the server is killed before its data
  // directory is removed.
  process_ = std::make_unique<Subprocess>(
      std::vector<std::string>{kPrometheus, "--config.file=" + config, "--storage.tsdb.path=" + dir_.path() + "/data",
                               "--web.listen-address=127.0.0.1:" + std::to_string(port_), "--log.level=warn"});
}

std::string Prometheus::Value(const std::string& query) const {
  const Json::Value result = ApiData(port_, "/api/v1/query?query=" + UrlEncoded(query))["result"];
  // A series' "value" is a pair of time and text, so index 1 is the sample itself.
  return result.isArray() && !result.empty() ? result[0]["value"][1].asString() : "";
}

std::vector<Prometheus::Alert> Prometheus::Alerts() const {
  std::vector<Alert> alerts;
  const Json::Value listed = ApiData(port_, "/api/v1/alerts")["alerts"];
  for (const Json::Value& alert : listed) {
    alerts.push_back({Strings(alert["labels"]), Strings(alert["annotations"]), alert["state"].asString()});
  }
  return alerts;
}

bool Prometheus::Await(const std::string& query, const std::string& value) const {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  for (;;) {
    const std::string found = Value(query);
    // Values are compared as text: "1" does not match "1.0".
    if (!found.empty() && (value.empty() || found == value)) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
}
