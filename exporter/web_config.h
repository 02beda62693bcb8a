// The web configuration Prometheus exporters read (YAML): tls_server_config (HTTPS, client
// certificates, versions and ciphers), http_server_config's headers and basic_auth_users (user
// name: bcrypt hash). Every key the exporters' format has is either honoured or refused by name.
// Threads: read on the main thread before the server starts; the server only reads the guard (its
// TLS context source changes inside, under its own lock).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "exporter/basic_auth.h"

namespace qiraoid {

class TlsContextSource;

struct WebGuard {
  std::shared_ptr<TlsContextSource> tls;  // none: plain HTTP
  BasicAuthUsers users;  // none: no authentication
  std::vector<std::pair<std::string, std::string>> headers;  // added to every answer
  std::string realm;  // named in a 401's WWW-Authenticate
  // Hears the guard's lines while it serves: failed password checks (failure_report.h), a renewed
  // certificate refused or served again (tls_context_source.h). None: nothing is told.
  std::function<void(const std::string& line)> tell = nullptr;
};

// Every problem of the file, each naming its key and never a hash, as "KEY: what is wrong"; the
// guard it describes when there is none. `program` names the reader in the problems ("not a key
// zrmhost reads") and is the guard's realm. `tell` is the guard's, to hear its lines while it
// serves; without it, standard error hears them as "program: line".
std::vector<std::string> ReadWebConfig(const std::string& path, const std::string& program, WebGuard* guard,
                                       std::function<void(const std::string& line)> tell = {});

// The keys read at the top of the file, "tls_server_config, http_server_config and
// basic_auth_users", for a program's help.
std::string WebConfigKeys();

// What an operator should know of a guard read from a file, in one line, or "": that it serves
// plain HTTP, or that passwords cross the network in clear.
std::string WebGuardWarning(const WebGuard& guard);

}  // namespace qiraoid
