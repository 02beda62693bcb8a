// The TLS choices of the web configuration, named as the exporters name them (Go's names: TLS13,
// CurveP256, TLS_ECDHE_ECDSA_WITH_AES_128_GCM_SHA256), turned into OpenSSL's settings of a
// server's context. Each function gives "" when it is done, or what is wrong with the names.
// Threads: any; each touches only the context it is given.
#pragma once

#include <string>
#include <vector>

#include <openssl/ssl.h>

namespace qiraoid {

// The protocol version for a name, TLS12 or TLS13; 0 for another name.
int TlsVersionOf(const std::string& name);
// The name of a version TlsVersionOf gives, "TLS12".
std::string TlsVersionName(int version);
// The names TlsVersionOf takes, "TLS12 or TLS13".
std::string TlsVersionNames();

// The ECDHE groups, in the order of preference given.
std::string SetCurves(SSL_CTX* context, const std::vector<std::string>& names);

// The cipher suites of TLS 1.2, in the order given, by their standard (IANA) names; the names of
// TLS 1.3's suites are taken and change nothing, as for the exporters, whose list is for TLS 1.2.
std::string SetCipherSuites(SSL_CTX* context, const std::vector<std::string>& names);

}  // namespace qiraoid
