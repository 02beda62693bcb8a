// Symbol versions in the order they were introduced: GLIBC_2.4 before GLIBC_2.34, GLIBCXX_3.4.9
// before GLIBCXX_3.4.29, as a reader compares them, not as text sorts them.
#pragma once

#include <string>
#include <vector>

namespace qiraoid {

// Whether a comes before b: their runs of digits compared as numbers, the rest as text.
bool VersionBefore(const std::string& a, const std::string& b);

// Sorted by VersionBefore, each once.
std::vector<std::string> SortedVersions(std::vector<std::string> versions);

}  // namespace qiraoid
