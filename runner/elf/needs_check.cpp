#include "runner/elf/needs_check.h"

#include <algorithm>
#include <set>

#include "runner/base/runner_error.h"
#include "runner/elf/elf_file.h"

namespace qiraoid {

namespace {

// The library found for one need, checked against it; its defined symbols added to `defined`.
LibraryCheck CheckLibrary(const VersionNeed& need, const std::string& kind, const LibraryFolders& folders,
                          std::set<std::string>& defined) {
  LibraryCheck check{need.library, "", "", {}};
  const LibraryLookup lookup = folders.Find(need.library);
  if (lookup.inside.empty()) {
    check.problem = lookup.problem;
    return check;
  }
  ElfFile library;
  try {
    library = ReadElfFile(lookup.file);
  } catch (const RunnerError& error) {
    check.problem = lookup.inside + " cannot be read: " + error.what();
    return check;
  }
  const std::string library_kind = ElfKind(library.bits, library.machine);
  if (library_kind != kind) {
    check.problem = lookup.inside + " is " + library_kind + ", not " + kind;
    return check;
  }
  check.found = lookup.inside;
  for (const std::string& version : need.versions) {
    const auto& defines = library.version_definitions;
    if (std::find(defines.begin(), defines.end(), version) == defines.end()) check.missing_versions.push_back(version);
  }
  for (const DynamicSymbol& symbol : library.symbols) {
    if (symbol.defined) defined.insert(symbol.name);
  }
  return check;
}

}  // namespace

std::vector<std::string> NeedsCheck::Missing() const {
  std::vector<std::string> missing;
  for (const LibraryCheck& library : libraries) {
    if (library.found.empty()) missing.push_back(library.soname);
    for (const std::string& version : library.missing_versions) missing.push_back(version + " of " + library.soname);
  }
  for (const std::string& symbol : missing_symbols) missing.push_back("symbol " + symbol);
  return missing;
}

NeedsCheck CheckNeeds(const PluginNeeds& needs, const LibraryFolders& folders) {
  NeedsCheck check;
  std::set<std::string> defined;
  for (const VersionNeed& need : needs.libraries) {
    check.libraries.push_back(CheckLibrary(need, needs.kind, folders, defined));
  }
  // A library not found would leave every symbol of its own undefined: its absence says it all.
  check.symbols_checked = std::all_of(check.libraries.begin(), check.libraries.end(),
                                      [](const LibraryCheck& library) { return !library.found.empty(); });
  if (!check.symbols_checked) return check;
  for (const std::string& symbol : needs.library_symbols) {
    if (defined.count(symbol) == 0) check.missing_symbols.push_back(Demangled(symbol));
  }
  return check;
}

}  // namespace qiraoid
