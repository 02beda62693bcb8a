// The web configuration's tls_server_config as the exporters read it: the server's certificate and
// key, the client certificates it asks for and the CA it checks them with, each given as a file
// (relative to the configuration's directory) or inline as PEM text; the TLS versions, TLS 1.2's
// cipher suites and the curves it offers.
// Threads: read on one thread; the context made is then only read.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <yaml-cpp/yaml.h>

namespace boost::asio::ssl {
class context;
}

namespace qiraoid {

// The server's context the node describes; nullptr when it has problems, each added as
// "tls_server_config.KEY: what is wrong", never a key's text. `config` is the configuration's path.
std::shared_ptr<boost::asio::ssl::context> ReadTlsServerConfig(const YAML::Node& node, const std::string& config,
                                                               const std::string& program,
                                                               std::vector<std::string>* problems);

// The files the node names (cert_file, key_file, client_ca_file) as ReadTlsServerConfig reads them,
// relative to the configuration's directory; none for PEM given inline.
std::vector<std::string> TlsServerFiles(const YAML::Node& node, const std::string& config);

}  // namespace qiraoid
