// The keys of one level of the web configuration: which are read, which the exporters' format
// has but this server refuses (and why), and the checks every level shares.
// Threads: any; nothing is kept.
#pragma once

#include <string>
#include <vector>

#include <yaml-cpp/yaml.h>

namespace qiraoid {

struct KeyRule {
  const char* key;
  const char* refused;  // nullptr: read; otherwise why the server cannot honour it
};

// Each key of the map that is unknown, refused or named twice, as "WHEREKEY: what is wrong";
// `where` is "" at the top, "tls_server_config." below it.
void CheckKeys(const YAML::Node& map, const std::string& where, const std::vector<KeyRule>& rules,
               const std::string& program, std::vector<std::string>* problems);

// The names as a sentence lists them: "a, b and c" (last "and") or "a, b or c".
std::string Listed(const std::vector<std::string>& names, const std::string& last);

// The read keys of the rules, "cert_file, key_file and client_ca_file".
std::string ReadKeys(const std::vector<KeyRule>& rules);

// Whether the map has the key with a value other than null.
bool Given(const YAML::Node& map, const std::string& key);

// The value of a key given as true or false; the default when it is not given, a problem otherwise.
bool FlagOf(const YAML::Node& map, const std::string& key, bool otherwise, const std::string& where,
            std::vector<std::string>* problems);

// The texts of a key given as a list of texts; a problem when it is something else.
std::vector<std::string> TextsOf(const YAML::Node& map, const std::string& key, const std::string& where,
                                 std::vector<std::string>* problems);

}  // namespace qiraoid
