#include "exporter/tls_server_config.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include <boost/asio/buffer.hpp>
#include <boost/asio/ssl/context.hpp>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>

#include "exporter/tls_choices.h"
#include "exporter/web_config_keys.h"
#include "spelling/nearest_key.h"

namespace qiraoid {

namespace {

namespace ssl = boost::asio::ssl;

// Put before the key in a problem: "tls_server_config.cert_file: missing".
constexpr char kWhere[] = "tls_server_config.";

const std::vector<KeyRule> kRules = {
    {"cert", nullptr},
    {"cert_file", nullptr},
    {"key", nullptr},
    {"key_file", nullptr},
    {"client_auth_type", nullptr},
    {"client_ca", nullptr},
    {"client_ca_file", nullptr},
    {"client_allowed_sans",
     "client certificates are not matched by their alternative names here; give the clients a CA of their own"},
    {"min_version", nullptr},
    {"max_version", nullptr},
    {"cipher_suites", nullptr},
    {"curve_preferences", nullptr},
    {"prefer_server_cipher_suites", nullptr},
};

// The exporters' client authentication policies (Go's tls.ClientAuthType), as OpenSSL's modes.
struct ClientAuth {
  const char* name;
  // SSL_VERIFY_PEER alone asks for a certificate but lets a client go on without one;
  // SSL_VERIFY_FAIL_IF_NO_PEER_CERT ends that handshake.
  int mode;
  bool verifies;  // against client_ca(_file), or the system's CAs without one
};
// The first entry is what SetClientAuth falls back on when no type is given, so NoClientCert must
// stay first.
const ClientAuth kClientAuths[] = {
    {"NoClientCert", SSL_VERIFY_NONE, false},
    {"RequestClientCert", SSL_VERIFY_PEER, false},
    {"RequireAnyClientCert", SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT, false},
    {"VerifyClientCertIfGiven", SSL_VERIFY_PEER, true},
    {"RequireAndVerifyClientCert", SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT, true},
};

// PEM text given inline (cert) or in a file (cert_file).
struct Pem {
  std::string key;  // the configuration's key it came from
  std::string shown;  // how a problem names it: the file's path, or "the text"
  std::string text;
};

using Bio = std::unique_ptr<BIO, decltype(&BIO_free)>;
// The BIO reads the text in place, without a copy: the Pem must outlive it.
Bio BioOf(const Pem& pem) { return Bio(BIO_new_mem_buf(pem.text.data(), static_cast<int>(pem.text.size())), BIO_free); }

// The reason of OpenSSL's last error, which is then forgotten.
std::string OpenSslReason() {
  // The reason is a static string of OpenSSL's, so it can still be used after the queue is
  // cleared; it is null for a code OpenSSL has no text for.
  const char* const reason = ERR_reason_error_string(ERR_peek_last_error());
  ERR_clear_error();
  return reason != nullptr ? reason : "unknown error";
}

void Tell(const std::string& key, const std::string& problem, std::vector<std::string>* problems) {
  // An empty problem adds nothing, so callers can pass on what the Use and Set functions return
  // without testing it.
  if (!problem.empty()) problems->push_back(kWhere + key + ": " + problem);
}

// A file the configuration names, relative to the configuration's own directory.
std::string Beside(const std::string& config, const std::string& file) {
  const std::filesystem::path path(file);
  // With the configuration at /etc/exporter/web.yml, "tls/a.pem" becomes /etc/exporter/tls/a.pem.
  // A configuration given as plain "web.yml" has an empty parent, which leaves the name relative
  // to the working directory.
  return path.is_absolute() ? file : (std::filesystem::path(config).parent_path() / path).string();
}

// The PEM of the inline key or of the file key; when `required`, one of them must be given.
std::optional<Pem> PemOf(const YAML::Node& node, const std::string& inline_key, const std::string& file_key,
                         const std::string& config, bool required, std::vector<std::string>* problems) {
  const bool has_inline = Given(node, inline_key);
  const bool has_file = Given(node, file_key);
  if (has_inline && has_file) {
    Tell(inline_key, "give " + inline_key + " or " + file_key + ", not both", problems);
    return std::nullopt;
  }
  if (!has_inline && !has_file) {
    // An optional PEM that is absent gives nullopt without a problem; in the other cases nullopt
    // comes with one told.
    if (required) Tell(file_key, "missing", problems);
    return std::nullopt;
  }
  const std::string& key = has_inline ? inline_key : file_key;
  const YAML::Node value = node[key];
  if (!value.IsScalar() || value.Scalar().empty()) {
    Tell(key, has_inline ? "wants PEM text" : "wants a file name", problems);
    return std::nullopt;
  }
  if (has_inline) return Pem{key, "the text", value.Scalar()};
  const std::string file = Beside(config, value.Scalar());
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    Tell(key, "cannot read " + file + ": " + std::strerror(errno), problems);
    return std::nullopt;
  }
  return Pem{key, file, std::string(std::istreambuf_iterator<char>(in), {})};
}

std::string UseCertificate(ssl::context& context, const Pem& pem) {
  boost::system::error_code error;
  // The first certificate of the text is the server's own; those after it are sent along as its
  // chain.
  context.use_certificate_chain(boost::asio::buffer(pem.text), error);
  return error ? pem.shown + " is not a PEM certificate: " + error.message() : "";
}

// The key must be the certificate's: told as that, rather than as a key OpenSSL cannot load.
std::string UseKey(SSL_CTX* context, const Pem& pem, const Pem& cert) {
  const Bio bio = BioOf(pem);
  // An encrypted key is refused rather than asked for on the terminal.
  const std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
      PEM_read_bio_PrivateKey(
          bio.get(), nullptr, [](char*, int, int, void*) { return 0; }, nullptr),
      EVP_PKEY_free);
  if (!key) return pem.shown + " is not an unencrypted PEM private key: " + OpenSslReason();
  if (X509_check_private_key(SSL_CTX_get0_certificate(context), key.get()) != 1) {
    ERR_clear_error();
    return pem.shown + " is not the key of " + cert.key + "'s certificate";
  }
  return SSL_CTX_use_PrivateKey(context, key.get()) == 1 ? "" : pem.shown + " cannot serve: " + OpenSslReason();
}

// Every certificate of the PEM becomes a CA that client certificates are checked against, and is
// named to clients as one whose certificates the server takes.
std::string UseClientCa(SSL_CTX* context, const Pem& pem) {
  const Bio bio = BioOf(pem);
  int count = 0;
  // Reads one certificate after another until none is left. Running out is itself an error to
  // OpenSSL, hence the ERR_clear_error after the loop.
  while (X509* const ca = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr)) {
    X509_STORE_add_cert(SSL_CTX_get_cert_store(context), ca);
    SSL_CTX_add_client_CA(context, ca);
    // The store holds its own reference and the client CA list a copy of the name, so this one is
    // released on each round.
    X509_free(ca);
    ++count;
  }
  ERR_clear_error();
  return count == 0 ? pem.shown + " holds no PEM certificate" : "";
}

std::vector<std::string> ClientAuthList() {
  std::vector<std::string> names;
  for (const ClientAuth& auth : kClientAuths) names.emplace_back(auth.name);
  return names;
}

std::string ClientAuthNames() { return Listed(ClientAuthList(), "or"); }

// The name of a key given as a name, "" when it is not given.
std::string NameOf(const YAML::Node& node, const std::string& key, std::vector<std::string>* problems) {
  if (!Given(node, key)) return "";
  if (node[key].IsScalar()) return node[key].Scalar();
  Tell(key, "wants a name", problems);
  // The caller cannot tell this from a key not given and goes on with its default; the problem
  // just told still makes the whole reading fail.
  return "";
}

void SetClientAuth(const YAML::Node& node, SSL_CTX* context, const std::optional<Pem>& client_ca,
                   std::vector<std::string>* problems) {
  const std::string name = NameOf(node, "client_auth_type", problems);
  const ClientAuth* auth = &kClientAuths[0];
  if (!name.empty()) {
    auth = std::find_if(std::begin(kClientAuths), std::end(kClientAuths),
                        [&name](const ClientAuth& each) { return name == each.name; });
    if (auth == std::end(kClientAuths)) {
      const std::optional<std::string> meant = NearestKey(name, ClientAuthList());
      return Tell(
          "client_auth_type",
          name + " is not one; " + (meant ? "did you mean " + *meant + "? " : "") + "wants " + ClientAuthNames(),
          problems);
    }
  }
  if (client_ca && auth->mode == SSL_VERIFY_NONE) {
    return Tell(client_ca->key,
                "names a CA, but client_auth_type " + std::string(auth->name) + " asks clients for no certificate",
                problems);
  }
  if (client_ca) Tell(client_ca->key, UseClientCa(context, *client_ca), problems);
  if (auth->verifies) {
    if (!client_ca) SSL_CTX_set_default_verify_paths(context);
    SSL_CTX_set_verify(context, auth->mode, nullptr);
  } else if (auth->mode != SSL_VERIFY_NONE) {
    // Any certificate is taken unchecked, as the exporters take it.
    SSL_CTX_set_verify(context, auth->mode, [](int, X509_STORE_CTX*) { return 1; });
  }
}

// The version a key names; `otherwise` when it is not given, 0 after a problem.
int VersionOf(const YAML::Node& node, const std::string& key, int otherwise, std::vector<std::string>* problems) {
  const std::string name = NameOf(node, key, problems);
  if (name.empty()) return otherwise;
  const int version = TlsVersionOf(name);
  // The 0 goes back to SetVersions, which then sets neither bound.
  if (version == 0) Tell(key, name + " is not offered; wants " + TlsVersionNames(), problems);
  return version;
}

// TLS 1.2 at least by default, as the exporters default to.
void SetVersions(const YAML::Node& node, SSL_CTX* context, std::vector<std::string>* problems) {
  const int min = VersionOf(node, "min_version", TLS1_2_VERSION, problems);
  const int max = VersionOf(node, "max_version", TLS1_3_VERSION, problems);
  if (min == 0 || max == 0) return;
  // OpenSSL's version constants grow with the version, so they compare as numbers. With just
  // max_version TLS12 given, both bounds are TLS 1.2, which is allowed; adding min_version TLS13
  // is refused here.
  if (min > max) {
    return Tell("max_version", TlsVersionName(max) + " is below min_version " + TlsVersionName(min), problems);
  }
  SSL_CTX_set_min_proto_version(context, min);
  SSL_CTX_set_max_proto_version(context, max);
}

void SetCiphers(const YAML::Node& node, SSL_CTX* context, std::vector<std::string>* problems) {
  // A key that is not given yields no names, and the setter then leaves OpenSSL's defaults alone.
  Tell("cipher_suites", SetCipherSuites(context, TextsOf(node, "cipher_suites", kWhere, problems)), problems);
  Tell("curve_preferences", SetCurves(context, TextsOf(node, "curve_preferences", kWhere, problems)), problems);
  // On unless the configuration turns it off: the server's order of suites decides, not the
  // client's.
  if (FlagOf(node, "prefer_server_cipher_suites", true, kWhere, problems)) {
    SSL_CTX_set_options(context, SSL_OP_CIPHER_SERVER_PREFERENCE);
  }
}

std::shared_ptr<ssl::context> NewContext(const std::string& program) {
  auto context = std::make_shared<ssl::context>(ssl::context::tls_server);
  context->set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 | ssl::context::no_sslv3 |
                       ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1);
  // Without it, a client that resumes a session is refused once client certificates are asked for.
  const std::size_t size = std::min<std::size_t>(program.size(), SSL_MAX_SID_CTX_LENGTH);
  SSL_CTX_set_session_id_context(context->native_handle(), reinterpret_cast<const unsigned char*>(program.data()),
                                 static_cast<unsigned int>(size));
  return context;
}

}  // namespace

// Tells no problems: a value that is not a usable name is passed over, as ReadTlsServerConfig
// reports it. Names are resolved by the same Beside as in PemOf, so the paths watched are the
// paths read.
std::vector<std::string> TlsServerFiles(const YAML::Node& node, const std::string& config) {
  std::vector<std::string> files;
  if (!node.IsMap()) return files;
  for (const char* key : {"cert_file", "key_file", "client_ca_file"}) {
    if (Given(node, key) && node[key].IsScalar() && !node[key].Scalar().empty()) {
      files.push_back(Beside(config, node[key].Scalar()));
    }
  }
  return files;
}

std::shared_ptr<ssl::context> ReadTlsServerConfig(const YAML::Node& node, const std::string& config,
                                                  const std::string& program, std::vector<std::string>* problems) {
  if (!node.IsMap()) {
    problems->push_back(std::string("tls_server_config: wants cert_file and key_file"));
    return nullptr;
  }
  // The vector may already hold the caller's problems from elsewhere; only those added from here
  // on count against this node.
  const std::size_t before = problems->size();
  CheckKeys(node, kWhere, kRules, program, problems);
  const std::optional<Pem> cert = PemOf(node, "cert", "cert_file", config, true, problems);
  const std::optional<Pem> key = PemOf(node, "key", "key_file", config, true, problems);
  const std::optional<Pem> client_ca = PemOf(node, "client_ca", "client_ca_file", config, false, problems);
  // Made even when a PEM is lacking, so the remaining keys are still checked and their problems
  // told in the same reading.
  const std::shared_ptr<ssl::context> context = NewContext(program);
  if (cert && key) {
    const std::string cert_problem = UseCertificate(*context, *cert);
    Tell(cert->key, cert_problem, problems);
    // Skipped after a bad certificate, as the key would have nothing to be compared with and a
    // second, misleading problem would follow.
    if (cert_problem.empty()) Tell(key->key, UseKey(context->native_handle(), *key, *cert), problems);
  }
  SetClientAuth(node, context->native_handle(), client_ca, problems);
  SetVersions(node, context->native_handle(), problems);
  SetCiphers(node, context->native_handle(), problems);
  // A context that had any problem may be half set up, so it is dropped here rather than returned.
  return problems->size() == before ? context : nullptr;
}

}  // namespace qiraoid
