// The tags a page holds, by name ("td", "/td", "!DOCTYPE"): a page's own tags are known, so any
// other is markup a text smuggled in.
#pragma once

#include <regex>
#include <set>
#include <string>

namespace qiraoid {

inline std::set<std::string> Tags(const std::string& page) {
  std::set<std::string> tags;
  const std::regex tag("<(/?[A-Za-z!][A-Za-z0-9]*)");
  for (auto it = std::sregex_iterator(page.begin(), page.end(), tag); it != std::sregex_iterator(); ++it) {
    tags.insert((*it)[1]);
  }
  return tags;
}

}  // namespace qiraoid
