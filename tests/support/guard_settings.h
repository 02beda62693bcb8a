// The guards a server's connections meet: plain HTTP or TLS, with basic authentication or without;
// for each, the guard, a connection of the client's, and the header a user who knows the password
// sends.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "exporter/web_config.h"
#include "tests/support/http_client.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/web_guard_files.h"

namespace qiraoid {

struct GuardSetting {
  const char* what;
  bool tls;
  bool users;
};

inline constexpr GuardSetting kGuardSettings[] = {
    {"plain HTTP", false, false},
    {"plain HTTP, basic authentication", false, true},
    {"TLS", true, false},
    {"TLS, basic authentication", true, true},
};

class GuardSettings {
 public:
  GuardSettings() : certificate_(WriteSelfSignedCertificate(dir_.path())), hash_(BcryptHash("right horse")) {}

  WebGuard Guard(const GuardSetting& setting) const {
    std::string text;
    if (setting.tls) text += "tls_server_config:\n  cert_file: cert.pem\n  key_file: key.pem\n";
    if (setting.users) text += "basic_auth_users:\n  alice: " + hash_ + "\n";
    WebGuard guard;
    EXPECT_EQ(ReadWebConfig(dir_.Write("web.yml", text), "zrmhost", &guard), std::vector<std::string>{})
        << setting.what;
    return guard;
  }
  std::unique_ptr<HttpConnection> Connect(const GuardSetting& setting, unsigned short port) const {
    if (setting.tls) return std::make_unique<HttpConnection>(port, TlsClient{certificate_.cert});
    return std::make_unique<HttpConnection>(port);
  }
  // Alice's right password, or nothing where none is asked for.
  static std::vector<std::pair<std::string, std::string>> Known(const GuardSetting& setting) {
    if (!setting.users) return {};
    return {{"Authorization", BasicAuthorization("alice:right horse")}};
  }

 private:
  ScratchDir dir_;
  CertificateFiles certificate_;
  std::string hash_;
};

}  // namespace qiraoid
