/*
 * Makes TLS certificates and password hashes for tests by running openssl and calling libcrypt.
 * Both certificate writers choose the file names, run one openssl req command and hand back the
 * paths; a pair returned for a CA can be passed in again to sign client certificates. Any failure
 * is thrown as std::runtime_error, so a returned value means the tool reported success.
 */
#include "tests/support/web_guard_files.h"

#include <crypt.h>

#include <memory>
#include <stdexcept>
#include <vector>

#include "tests/support/subprocess.h"

CertificateFiles WriteSelfSignedCertificate(const std::string& dir) {
  CertificateFiles files{dir + "/cert.pem", dir + "/key.pem"};
  // The address is repeated as a subjectAltName because TLS clients match an IP address against
  // that, not against the CN.
  const ProcessResult made =
      RunProcess({"/usr/bin/openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                  "-nodes", "-keyout", files.key, "-out", files.cert, "-days", "2", "-subj", "/CN=127.0.0.1", "-addext",
                  "subjectAltName=IP:127.0.0.1"});
  // Also covers openssl ended by a signal, where exit_code is -1.
  if (made.exit_code != 0) throw std::runtime_error("openssl req failed: " + made.err);
  return files;
}

CertificateFiles WriteCertificate(const std::string& dir, const std::string& name, const CertificateFiles* ca) {
  // The name serves as file name and subject alike: a second call with the same name and directory
  // writes to the same files, and a slash would start a new subject field.
  CertificateFiles files{dir + "/" + name + ".pem", dir + "/" + name + ".key"};
  std::vector<std::string> command = {"/usr/bin/openssl",
                                      "req",
                                      "-x509",
                                      "-newkey",
                                      "ec",
                                      "-pkeyopt",
                                      "ec_paramgen_curve:prime256v1",
                                      "-nodes",
                                      "-keyout",
                                      files.key,
                                      "-out",
                                      files.cert,
                                      "-days",
                                      "2",
                                      "-subj",
                                      "/CN=" + name};
  // With -CA the certificate is signed by that key instead of its own. The extensions keep it from
  // acting as a CA itself and limit it to client authentication.
  if (ca != nullptr) {
    command.insert(command.end(), {"-CA", ca->cert, "-CAkey", ca->key, "-addext", "basicConstraints=critical,CA:FALSE",
                                   "-addext", "extendedKeyUsage=clientAuth"});
  }
  const ProcessResult made = RunProcess(command);
  if (made.exit_code != 0) throw std::runtime_error("openssl req failed: " + made.err);
  return files;
}

std::string BcryptHash(const std::string& password, unsigned long cost) {
  char salt[CRYPT_GENSALT_OUTPUT_SIZE];
  // Given no random bytes, libcrypt draws its own, so hashing one password twice gives different
  // strings. The cost is a power of two: 4 means 16 rounds.
  if (crypt_gensalt_rn("$2b$", cost, nullptr, 0, salt, sizeof salt) == nullptr) {
    throw std::runtime_error("libcrypt makes no bcrypt salt");
  }
  // On the heap because crypt_data is tens of kilobytes.
  const auto data = std::make_unique<crypt_data>();
  const char* const hash = crypt_rn(password.c_str(), salt, data.get(), sizeof *data);
  // libcrypt may report failure as a string starting with '*' rather than null. A good hash points
  // into data and is copied into the returned string before data is freed.
  if (hash == nullptr || hash[0] == '*') throw std::runtime_error("libcrypt makes no bcrypt hash");
  return hash;
}
