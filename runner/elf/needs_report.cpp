/*
 * Words the results of the needs analysis as text, one string per line without a newline.
 * NeedsLines tells what a plug-in asks for and CheckLines how a set of folders answers it. Both
 * only format: libraries, versions and symbols keep the order in which they are given.
 */
#include "runner/elf/needs_report.h"

namespace qiraoid {

namespace {

// An empty list gives an empty string, so callers test for that where a bare prefix would be left
// over.
std::string Listed(const std::vector<std::string>& items, const std::string& separator) {
  std::string text;
  for (std::size_t i = 0; i < items.size(); ++i) text += (i > 0 ? separator : "") + items[i];
  return text;
}

std::string LibraryLine(const LibraryCheck& library) {
  // An empty found marks a library that was not located, so the line gives problem and leaves
  // versions out.
  if (library.found.empty()) return library.soname + ": missing, " + library.problem;
  std::string line = library.soname + ": " + library.found;
  if (!library.missing_versions.empty()) line += ", missing " + Listed(library.missing_versions, " ");
  return line;
}

}  // namespace

std::vector<std::string> NeedsLines(const std::string& plugin, const PluginNeeds& needs) {
  std::vector<std::string> lines{plugin + ": " + needs.kind};
  for (const VersionNeed& library : needs.libraries) {
    lines.push_back("needs " + library.library +
                    (library.versions.empty() ? "" : ": " + Listed(library.versions, " ")));
  }
  lines.push_back(needs.string_abi == StringAbi::kCxx11
                      ? "std::string: the C++11 ABI (std::__cxx11::basic_string), libstdc++'s since GCC 5"
                      : "std::string: the old ABI (no std::__cxx11 symbol)");
  lines.push_back("host operations, defined by no library: " + std::to_string(needs.host_operations.size()));
  for (const std::string& operation : needs.host_operations) lines.push_back("  " + operation);
  return lines;
}

std::vector<std::string> CheckLines(const std::string& folders, const NeedsCheck& check) {
  std::vector<std::string> lines{"against " + folders + ":"};
  for (const LibraryCheck& library : check.libraries) lines.push_back(LibraryLine(library));
  // The section is left out both when symbols were not checked and when none is missing, so its
  // absence alone does not tell which.
  if (check.symbols_checked && !check.missing_symbols.empty()) {
    lines.push_back("symbols no library defines: " + std::to_string(check.missing_symbols.size()));
    for (const std::string& symbol : check.missing_symbols) lines.push_back("  " + symbol);
  }
  const std::vector<std::string> missing = check.Missing();
  lines.push_back(missing.empty() ? "every need is met" : "missing: " + Listed(missing, ", "));
  return lines;
}

}  // namespace qiraoid
