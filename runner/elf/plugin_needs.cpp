/*
 * Derives a plug-in's needs from its parsed ELF file. NeedsOf first joins the libraries the file
 * names with the versions it requires of them, then makes one pass over the symbols, which settles
 * the string ABI and splits the undefined, unversioned names between libraries and host.
 */
#include "runner/elf/plugin_needs.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "runner/elf/version_order.h"

namespace qiraoid {

namespace {

// A mangled name that passes or returns std::__cxx11::basic_string (or another __cxx11 type).
bool NamesCxx11(const std::string& name) {
  // B5cxx11 is the mangled ABI tag of a function that returns the new string: std::string name()
  // becomes _Z4nameB5cxx11v, with no __cxx11 in it.
  return name.find("B5cxx11") != std::string::npos || name.find("__cxx11") != std::string::npos;
}

std::vector<std::string> VersionsRequiredOf(const ElfFile& plugin, const std::string& library) {
  std::vector<std::string> versions;
  for (const VersionNeed& need : plugin.version_needs) {
    // Several entries may name one library; their versions are pooled here, and SortedVersions
    // drops the repeats.
    if (need.library == library) versions.insert(versions.end(), need.versions.begin(), need.versions.end());
  }
  return SortedVersions(versions);
}

}  // namespace

std::string Demangled(const std::string& name) {
  int status = 0;
  // __cxa_demangle allocates its result with malloc, so it must be released with free, not delete.
  const std::unique_ptr<char, decltype(&std::free)> text(abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status),
                                                         &std::free);
  return status == 0 && text != nullptr ? std::string(text.get()) : name;
}

PluginNeeds NeedsOf(const ElfFile& plugin) {
  PluginNeeds needs;
  needs.kind = ElfKind(plugin.bits, plugin.machine);
  for (const std::string& library : plugin.needed) {
    needs.libraries.push_back({library, VersionsRequiredOf(plugin, library)});
  }
  // A version required of a library the file does not name would be met by whatever loads it.
  for (const VersionNeed& need : plugin.version_needs) {
    // Tested against the growing list, so a library with two version entries is added once.
    const bool listed = std::any_of(needs.libraries.begin(), needs.libraries.end(),
                                    [&need](const VersionNeed& library) { return library.library == need.library; });
    if (!listed) needs.libraries.push_back({need.library, VersionsRequiredOf(plugin, need.library)});
  }
  bool cxx11 = false;
  for (const DynamicSymbol& symbol : plugin.symbols) {
    // Stands before the filter below, so that defined and versioned symbols count towards the ABI
    // too.
    cxx11 = cxx11 || NamesCxx11(symbol.name);
    // A weak reference (__gmon_start__, the transactional memory hooks) may stay unresolved.
    if (symbol.defined || symbol.weak || !symbol.version.empty() || symbol.name.empty()) continue;
    // An undefined symbol that carries a type is put down to a library, one without a type to the
    // host.
    if (symbol.typed) {
      needs.library_symbols.push_back(symbol.name);
    } else {
      needs.host_operations.push_back(Demangled(symbol.name));
    }
  }
  needs.string_abi = cxx11 ? StringAbi::kCxx11 : StringAbi::kOld;
  std::sort(needs.host_operations.begin(), needs.host_operations.end());
  std::sort(needs.library_symbols.begin(), needs.library_symbols.end());
  return needs;
}

}  // namespace qiraoid
