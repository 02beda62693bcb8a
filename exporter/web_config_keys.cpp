/*
 * Checks the keys of one YAML map against a table of rules and fetches its values, adding a
 * problem to the caller's list where something does not fit. CheckKeys looks only at names; FlagOf
 * and TextsOf look at values, and treat a missing key and a null one alike through Given. None of
 * them stops at a problem, so callers learn of failure from the list, not from the value returned.
 */
#include "exporter/web_config_keys.h"

#include <algorithm>
#include <optional>
#include <set>

#include "spelling/nearest_key.h"

namespace qiraoid {

namespace {

// The pointer leads into the caller's vector and is valid only while that lives unchanged; nullptr
// means an unknown key.
const KeyRule* RuleOf(const std::vector<KeyRule>& rules, const std::string& key) {
  const auto rule = std::find_if(rules.begin(), rules.end(), [&key](const KeyRule& each) { return key == each.key; });
  return rule == rules.end() ? nullptr : &*rule;
}

// Refused keys are included, unlike in ReadKeys, so a misspelt one can still be matched by
// NearestKey.
std::vector<std::string> KeysOf(const std::vector<KeyRule>& rules) {
  std::vector<std::string> keys;
  for (const KeyRule& rule : rules) keys.emplace_back(rule.key);
  return keys;
}

}  // namespace

std::string Listed(const std::vector<std::string>& names, const std::string& last) {
  std::string text;
  for (std::size_t index = 0; index < names.size(); ++index) {
    // The first index is tested before the last, so a single name gets no separator; two names get
    // only the last word between them, as in "http2 and headers".
    text += (index == 0 ? "" : index + 1 == names.size() ? " " + last + " " : ", ") + names[index];
  }
  return text;
}

std::string ReadKeys(const std::vector<KeyRule>& rules) {
  std::vector<std::string> read;
  for (const KeyRule& rule : rules) {
    if (rule.refused == nullptr) read.emplace_back(rule.key);
  }
  return Listed(read, "and");
}

void CheckKeys(const YAML::Node& map, const std::string& where, const std::vector<KeyRule>& rules,
               const std::string& program, std::vector<std::string>* problems) {
  std::set<std::string> seen;
  for (const auto& entry : map) {
    const std::string key = entry.first.Scalar();
    const KeyRule* const rule = RuleOf(rules, key);
    // yaml-cpp keeps both entries of a repeated key, so the repeat shows up here; it gets this
    // problem alone, whatever its rule.
    if (!seen.insert(key).second) {
      problems->push_back(where + key + ": named twice");
    } else if (rule == nullptr) {
      const std::optional<std::string> nearest = NearestKey(key, KeysOf(rules));
      problems->push_back(where + key + ": not a key " + program + " reads; " +
                          (nearest ? "did you mean " + *nearest + "? " : "") + "it reads " + ReadKeys(rules));
    } else if (rule->refused != nullptr) {
      problems->push_back(where + key + ": not honoured: " + rule->refused);
    }
  }
}

// The order matters: a key missing from a const map gives an invalid node, on which IsNull would
// throw.
bool Given(const YAML::Node& map, const std::string& key) { return map[key] && !map[key].IsNull(); }

bool FlagOf(const YAML::Node& map, const std::string& key, bool otherwise, const std::string& where,
            std::vector<std::string>* problems) {
  if (!Given(map, key)) return otherwise;
  bool flag = otherwise;
  // A failed decode leaves flag untouched, so the default is returned along with the problem.
  // yaml-cpp also takes yes/no and on/off.
  if (!map[key].IsScalar() || !YAML::convert<bool>::decode(map[key], flag)) {
    problems->push_back(where + key + ": wants true or false");
  }
  return flag;
}

std::vector<std::string> TextsOf(const YAML::Node& map, const std::string& key, const std::string& where,
                                 std::vector<std::string>* problems) {
  std::vector<std::string> texts;
  if (!Given(map, key)) return texts;
  const YAML::Node list = map[key];
  // One item that is not a scalar, null included, refuses the whole list. An empty list passes and
  // returns the same as a key not given.
  const bool all_text = list.IsSequence() &&
                        std::all_of(list.begin(), list.end(), [](const YAML::Node& item) { return item.IsScalar(); });
  if (!all_text) {
    problems->push_back(where + key + ": wants a list of names");
    return texts;
  }
  for (const YAML::Node& item : list) texts.push_back(item.Scalar());
  return texts;
}

}  // namespace qiraoid
