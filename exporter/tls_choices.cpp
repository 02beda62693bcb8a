/*
 * Translates configured names of TLS versions, curves and cipher suites into OpenSSL's constants
 * and list strings. Versions and curves come from fixed tables, while the suites are asked of
 * OpenSSL itself. The setters check each name before they touch the context, so an unknown name
 * leaves it as it was.
 */
#include "exporter/tls_choices.h"

#include <map>
#include <memory>

#include "exporter/web_config_keys.h"

namespace qiraoid {

namespace {

// TLS 1.0 and 1.1 are left out: OpenSSL 3 refuses them at its default security level.
const std::map<std::string, int> kVersions = {{"TLS12", TLS1_2_VERSION}, {"TLS13", TLS1_3_VERSION}};

const std::map<std::string, std::string> kCurves = {
    {"CurveP256", "P-256"}, {"CurveP384", "P-384"}, {"CurveP521", "P-521"}, {"X25519", "X25519"}};

template <typename Map>
std::string NamesOf(const Map& map) {
  std::vector<std::string> names;
  for (const auto& entry : map) names.push_back(entry.first);
  return Listed(names, "or");
}

// OpenSSL's name of every cipher suite it has, by standard name.
std::map<std::string, const SSL_CIPHER*> AllCipherSuites() {
  // A throwaway context, made just to list its suites. The SSL_CIPHER pointers kept in the map
  // stay valid after it is freed, as they point into OpenSSL's static tables.
  const std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> every(SSL_CTX_new(TLS_server_method()), SSL_CTX_free);
  // ALL leaves out the suites without encryption; COMPLEMENTOFALL adds them, so their names are
  // known too.
  SSL_CTX_set_cipher_list(every.get(), "ALL:COMPLEMENTOFALL");
  std::map<std::string, const SSL_CIPHER*> suites;
  const STACK_OF(SSL_CIPHER)* const ciphers = SSL_CTX_get_ciphers(every.get());
  for (int index = 0; index < sk_SSL_CIPHER_num(ciphers); ++index) {
    const SSL_CIPHER* const cipher = sk_SSL_CIPHER_value(ciphers, index);
    if (const char* const name = SSL_CIPHER_standard_name(cipher)) suites[name] = cipher;
  }
  return suites;
}

}  // namespace

int TlsVersionOf(const std::string& name) {
  const auto version = kVersions.find(name);
  return version == kVersions.end() ? 0 : version->second;
}

std::string TlsVersionName(int version) {
  for (const auto& [name, each] : kVersions) {
    if (each == version) return name;
  }
  // A version outside the table is shown as its number.
  return std::to_string(version);
}

std::string TlsVersionNames() { return NamesOf(kVersions); }

std::string SetCurves(SSL_CTX* context, const std::vector<std::string>& names) {
  if (names.empty()) return "";
  std::string groups;
  for (const std::string& name : names) {
    const auto curve = kCurves.find(name);
    if (curve == kCurves.end()) return name + " is not a curve; wants " + NamesOf(kCurves);
    // CurveP256 and X25519 become "P-256:X25519"; the order is the preference.
    groups += (groups.empty() ? "" : ":") + curve->second;
  }
  return SSL_CTX_set1_groups_list(context, groups.c_str()) == 1 ? "" : "OpenSSL takes none of them";
}

std::string SetCipherSuites(SSL_CTX* context, const std::vector<std::string>& names) {
  if (names.empty()) return "";
  // Built at the first call that names a suite, then only read, so later calls share it without a
  // lock.
  static const std::map<std::string, const SSL_CIPHER*> kSuites = AllCipherSuites();
  std::string list;
  for (const std::string& name : names) {
    const auto suite = kSuites.find(name);
    if (suite == kSuites.end()) return name + " is not a cipher suite OpenSSL has";
    if (SSL_CIPHER_get_kx_nid(suite->second) == NID_kx_any) continue;  // TLS 1.3 agrees keys its own way
    list += (list.empty() ? "" : ":") + std::string(SSL_CIPHER_get_name(suite->second));
  }
  // With TLS 1.3 names alone nothing was collected, and the context keeps its TLS 1.2 suites.
  if (list.empty()) return "";
  return SSL_CTX_set_cipher_list(context, list.c_str()) == 1 ? "" : "OpenSSL offers none of them here";
}

}  // namespace qiraoid
