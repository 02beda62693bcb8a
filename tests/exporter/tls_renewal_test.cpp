// The TLS context source for a server whose certificate is renewed on disk while it serves, as
// ACME clients renew it (written beside, then renamed over): the context is made again when a file
// changed, and only then.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <yaml-cpp/yaml.h>

#include "exporter/tls_context_source.h"
#include "tests/support/http_client.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/web_guard_files.h"
#include "threads/mutex.h"

namespace qiraoid {
namespace {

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
  TlsClient scraper_;                    // trusts all three
};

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
