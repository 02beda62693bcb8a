// What a plug-in needs of the process that loads it, read from its file: each library by SONAME
// with the symbol versions it requires of it, the C++ ABI of the std::string it passes, the host's
// operations it leaves undefined, and the symbols it takes unversioned from its libraries.
#pragma once

#include <string>
#include <vector>

#include "runner/elf/elf_file.h"

namespace qiraoid {

enum class StringAbi {
  kCxx11,  // std::__cxx11::basic_string, GCC 5's and every later libstdc++'s default
  kOld,  // the reference-counted string from before, or no string in any symbol
};

struct PluginNeeds {
  std::string kind;  // "ELF32 ARM"
  std::vector<VersionNeed> libraries;  // each DT_NEEDED, its versions in their order
  StringAbi string_abi = StringAbi::kOld;
  std::vector<std::string> host_operations;  // demangled, sorted: defined by no library it was linked with
  std::vector<std::string> library_symbols;  // as linked: unversioned, defined by a library it was linked with
};

PluginNeeds NeedsOf(const ElfFile& plugin);

// "Json::Value::isInt() const" for "_ZNK4Json5Value5isIntEv"; a C name as it is.
std::string Demangled(const std::string& name);

}  // namespace qiraoid
