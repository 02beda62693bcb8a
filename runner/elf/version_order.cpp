#include "runner/elf/version_order.h"

#include <algorithm>
#include <cctype>

namespace qiraoid {

namespace {

bool IsDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

// The run of digits, or of other characters, that starts at `at`.
std::string RunAt(const std::string& text, std::size_t at) {
  std::size_t end = at;
  while (end < text.size() && IsDigit(text[end]) == IsDigit(text[at])) ++end;
  return text.substr(at, end - at);
}

// Digits compared as the numbers they write, however long: fewer digits (leading zeros aside) is
// smaller.
int CompareNumbers(const std::string& a, const std::string& b) {
  const std::string x = a.substr(std::min(a.find_first_not_of('0'), a.size()));
  const std::string y = b.substr(std::min(b.find_first_not_of('0'), b.size()));
  if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;
  return x.compare(y);
}

}  // namespace

bool VersionBefore(const std::string& a, const std::string& b) {
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < a.size() && j < b.size()) {
    const std::string x = RunAt(a, i);
    const std::string y = RunAt(b, j);
    const int order = IsDigit(x[0]) && IsDigit(y[0]) ? CompareNumbers(x, y) : x.compare(y);
    if (order != 0) return order < 0;
    i += x.size();
    j += y.size();
  }
  return a.size() - i < b.size() - j;
}

std::vector<std::string> SortedVersions(std::vector<std::string> versions) {
  std::sort(versions.begin(), versions.end(), VersionBefore);
  versions.erase(std::unique(versions.begin(), versions.end()), versions.end());
  return versions;
}

}  // namespace qiraoid
