// A TLS server's certificate renewed on disk while it serves, as ACME clients renew it (written
// beside, then renamed over): the next connection is shown the renewed certificate without a
// signal or a restart, a connection already open keeps its own, a renewal that cannot be served
// keeps the last good pair and is told once (never with a key's text), as is the good pair that
// follows; client authentication and versions are kept, and the client CA file is watched too.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <openssl/ssl.h>
#include <yaml-cpp/yaml.h>

#include "exporter/exporter_server.h"
#include "exporter/tls_context_source.h"
#include "exporter/web_config.h"
#include "tests/support/http_client.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/web_guard_files.h"
#include "threads/mutex.h"

namespace qiraoid {
namespace {

const char kPage[] = "qiraoid_rounds_total{device=\"12\"} 7\n";

std::string Contents(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Written beside, then renamed over the file: a reader sees the old file or the new, never half.
void Renew(const std::string& file, const std::string& text) {
  std::ofstream(file + ".new", std::ios::binary) << text;
  std::filesystem::rename(file + ".new", file);
}

// A certificate for 127.0.0.1 and its key, in a folder of their own.
CertificateFiles PairIn(const std::string& dir, const std::string& name) {
  std::filesystem::create_directory(dir + "/" + name);
  return WriteSelfSignedCertificate(dir + "/" + name);
}

// The lines the server told, from whichever thread told them.
class Told {
 public:
  TlsContextSource::Tell Teller() {
    return [this](const std::string& line) {
      MutexLock lock(&mutex_);
      lines_.push_back(line);
    };
  }
  // The lines told since the last call.
  std::vector<std::string> Take() {
    MutexLock lock(&mutex_);
    std::vector<std::string> taken;
    taken.swap(lines_);
    return taken;
  }

 private:
  Mutex mutex_;
  std::vector<std::string> lines_ GUARDED_BY(mutex_);
};

// A server whose web configuration names cert.pem and key.pem in `dir`, installed from `first`,
// with `more` after them in tls_server_config.
class RenewedServer {
 public:
  RenewedServer(const std::string& dir, const CertificateFiles& first, const std::string& more = "")
      : cert_(dir + "/cert.pem"), key_(dir + "/key.pem"), config_(dir + "/web.yml") {
    Install(first);
    std::ofstream(config_) << "tls_server_config:\n  cert_file: cert.pem\n  key_file: key.pem\n" << more;
    WebGuard guard;
    EXPECT_EQ(ReadWebConfig(config_, "zrmhost", &guard, told_.Teller()), std::vector<std::string>{});
    ServerLimits limits;
    limits.request_time = std::chrono::seconds(60);  // a connection kept open waits between steps
    server_.emplace(ListenAddress{"127.0.0.1", 0}, limits, std::move(guard));
    server_->Serve({{"/metrics", "text/plain", [] { return std::string(kPage); }}});
  }

  void Install(const CertificateFiles& pair) {
    Renew(cert_, Contents(pair.cert));
    Renew(key_, Contents(pair.key));
  }

  unsigned short port() const { return server_->port(); }
  const std::string& cert() const { return cert_; }
  const std::string& key() const { return key_; }
  const std::string& config() const { return config_; }
  Told& told() { return told_; }

 private:
  const std::string cert_;
  const std::string key_;
  const std::string config_;
  Told told_;
  std::optional<ExporterServer> server_;
};

// The serial of the certificate a new connection is shown, when it is served the page too.
std::string ServedSerial(unsigned short port, const TlsClient& client) {
  HttpConnection connection(port, client);
  const HttpAnswer answer = connection.Request("GET", "/metrics");
  if (answer.status != 200 || answer.body != kPage) return "not served: status " + std::to_string(answer.status);
  return connection.PeerSerial();
}

// Every PEM line of the files, but the armour: none may show in a message.
std::vector<std::string> PemLines(const std::vector<std::string>& files) {
  std::vector<std::string> lines;
  for (const std::string& file : files) {
    std::istringstream in(Contents(file));
    for (std::string line; std::getline(in, line);) {
      if (line.size() >= 16 && line.rfind("-----", 0) != 0) lines.push_back(line);
    }
  }
  return lines;
}

class TlsRenewal : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"a", "b", "c"}) pairs_.push_back(PairIn(dir_.path(), name));
    std::string trusted;
    for (const CertificateFiles& pair : pairs_) trusted += Contents(pair.cert);
    scraper_ = TlsClient{dir_.Write("trusted.pem", trusted)};
  }
  std::string Serial(std::size_t pair) const { return CertificateSerial(pairs_[pair].cert); }

  ScratchDir dir_;
  std::vector<CertificateFiles> pairs_;  // a, b and c
  TlsClient scraper_;  // trusts all three
};

TEST_F(TlsRenewal, NewConnectionsAreShownTheRenewedCertificateWhileOpenOnesKeepTheirs) {
  RenewedServer server(dir_.path(), pairs_[0]);
  HttpConnection before(server.port(), scraper_);
  ASSERT_TRUE(before.connected());
  EXPECT_EQ(before.PeerSerial(), Serial(0));

  server.Install(pairs_[1]);
  EXPECT_EQ(ServedSerial(server.port(), scraper_), Serial(1));
  const HttpAnswer answer = before.Request("GET", "/metrics");
  EXPECT_EQ(answer.status, 200) << "the connection opened before the renewal";
  EXPECT_EQ(answer.body, kPage);

  server.Install(pairs_[2]);
  EXPECT_EQ(ServedSerial(server.port(), scraper_), Serial(2)) << "renewed a second time";
  EXPECT_EQ(before.Request("GET", "/metrics").status, 200) << "the connection opened before both renewals";
  EXPECT_EQ(server.told().Take(), std::vector<std::string>{}) << "a renewal served is not worth a line";
}

TEST_F(TlsRenewal, ABrokenRenewalKeepsTheLastGoodPairAndIsToldOnceAsIsTheGoodPairAfterIt) {
  RenewedServer server(dir_.path(), pairs_[0]);
  const std::string& cert = server.cert();
  const std::string& key = server.key();
  const auto half = [](const std::string& file) {
    const std::string text = Contents(file);
    return text.substr(0, text.size() / 2);
  };
  const struct {
    const char* what;
    std::function<void()> breaks;
    std::string cause;  // a part of the line told
  } cases[] = {
      {"a certificate whose key is not renewed", [&] { Renew(cert, Contents(pairs_[2].cert)); },
       "tls_server_config.key_file: " + key + " is not the key of cert_file's certificate"},
      {"a half-written certificate", [&] { Renew(cert, half(pairs_[2].cert)); },
       "tls_server_config.cert_file: " + cert + " is not a PEM certificate"},
      {"a half-written key", [&] { Renew(key, half(pairs_[2].key)); },
       "tls_server_config.key_file: " + key + " is not an unencrypted PEM private key"},
      {"a key file removed", [&] { std::filesystem::remove(key); },
       "tls_server_config.key_file: cannot read " + key + ": No such file or directory"},
      {"a certificate emptied in place", [&] { std::ofstream(cert, std::ios::trunc); },
       "tls_server_config.cert_file: " + cert + " is not a PEM certificate"},
  };
  const std::vector<std::string> secrets = PemLines({pairs_[0].key, pairs_[1].key, pairs_[2].key});
  std::size_t good = 0;  // the pair served
  for (const auto& test : cases) {
    test.breaks();
    EXPECT_EQ(ServedSerial(server.port(), scraper_), Serial(good)) << test.what;
    const std::vector<std::string> told = server.told().Take();
    ASSERT_EQ(told.size(), 1u) << test.what;
    EXPECT_EQ(told[0].rfind("web configuration " + server.config() + ": ", 0), 0u) << told[0];
    EXPECT_NE(told[0].find(test.cause), std::string::npos) << told[0];
    EXPECT_EQ(told[0].find('\n'), std::string::npos) << told[0];
    for (const std::string& secret : secrets) EXPECT_EQ(told[0].find(secret), std::string::npos) << test.what;

    EXPECT_EQ(ServedSerial(server.port(), scraper_), Serial(good)) << test.what << ", unchanged since";
    Renew(cert, "not a certificate\n");
    EXPECT_EQ(ServedSerial(server.port(), scraper_), Serial(good)) << test.what << ", broken otherwise";
    EXPECT_EQ(server.told().Take(), std::vector<std::string>{}) << test.what << ": told again";

    good = good == 1 ? 2 : 1;
    server.Install(pairs_[good]);
    EXPECT_EQ(ServedSerial(server.port(), scraper_), Serial(good)) << test.what << ", then a good pair";
    EXPECT_EQ(server.told().Take(), std::vector<std::string>{"web configuration " + server.config() +
                                                             ": tls_server_config: serving the renewed certificate"})
        << test.what;
  }
}

TEST_F(TlsRenewal, ClientAuthenticationAndVersionsOutliveARenewalAndTheClientCaFileIsWatchedToo) {
  const CertificateFiles old_ca = WriteCertificate(dir_.path(), "old-ca", nullptr);
  const CertificateFiles new_ca = WriteCertificate(dir_.path(), "new-ca", nullptr);
  const CertificateFiles old_client = WriteCertificate(dir_.path(), "old-scraper", &old_ca);
  const CertificateFiles new_client = WriteCertificate(dir_.path(), "new-scraper", &new_ca);
  const std::string ca_file = dir_.Write("clients-ca.pem", Contents(old_ca.cert));
  RenewedServer server(dir_.path(), pairs_[0],
                       "  client_auth_type: RequireAndVerifyClientCert\n  client_ca_file: clients-ca.pem\n"
                       "  min_version: TLS13\n");
  TlsClient old_over_tls12{scraper_.ca_file, old_client.cert, old_client.key, TLS1_2_VERSION};
  const TlsClient clients[] = {{scraper_.ca_file, old_client.cert, old_client.key},
                               {scraper_.ca_file, new_client.cert, new_client.key},
                               scraper_,
                               old_over_tls12};
  const struct {
    const char* what;
    std::function<void()> renews;
    std::size_t pair;  // the one served
    int status[4];  // for the old CA's client, the new CA's, none, the old CA's over TLS 1.2; 0: refused
  } steps[] = {
      {"as started", [] {}, 0, {200, 0, 0, 0}},
      {"the server's pair renewed", [&] { server.Install(pairs_[1]); }, 1, {200, 0, 0, 0}},
      {"the client CA renewed", [&] { Renew(ca_file, Contents(new_ca.cert)); }, 1, {0, 200, 0, 0}},
  };
  for (const auto& step : steps) {
    step.renews();
    for (std::size_t client = 0; client < std::size(clients); ++client) {
      HttpConnection connection(server.port(), clients[client]);
      EXPECT_EQ(connection.Request("GET", "/metrics").status, step.status[client])
          << step.what << ", client " << client;
      if (step.status[client] == 200) {
        EXPECT_EQ(connection.PeerSerial(), Serial(step.pair)) << step.what;
      }
    }
  }
  EXPECT_EQ(server.told().Take(), std::vector<std::string>{});
}

TEST_F(TlsRenewal, TheContextIsMadeAgainOnlyWhenAFileChanged) {
  const std::string cert = dir_.Write("cert.pem", Contents(pairs_[0].cert));
  const std::string key = dir_.Write("key.pem", Contents(pairs_[0].key));
  std::vector<std::string> problems;
  Told told;
  const std::shared_ptr<TlsContextSource> source =
      TlsContextSource::Read(YAML::Load("cert_file: cert.pem\nkey_file: key.pem\n"), dir_.path() + "/web.yml",
                             "zrmhost", told.Teller(), &problems);
  ASSERT_NE(source, nullptr);
  EXPECT_EQ(problems, std::vector<std::string>{});
  const auto first = source->Current();
  EXPECT_EQ(source->Current(), first) << "made again with nothing changed";
  Renew(key, Contents(pairs_[0].key));
  const auto second = source->Current();
  EXPECT_NE(second, first) << "the key renewed with the same text";
  EXPECT_EQ(source->Current(), second);
  EXPECT_EQ(told.Take(), std::vector<std::string>{});
}

}  // namespace
}  // namespace qiraoid
