// What the dynamic loader reads of a shared object: its machine, the libraries it needs, the
// symbol versions it requires of each and those it defines, and its dynamic symbols. Read from
// the file's bytes alone, never loaded, so a build machine reads an ELF32 ARM file as well as its
// own ELF64 ones.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qiraoid {

// A symbol version the file requires of one of its libraries (.gnu.version_r).
struct VersionNeed {
  std::string library;  // the library's SONAME, as DT_NEEDED names it
  std::vector<std::string> versions;
};

struct DynamicSymbol {
  std::string name;  // as linked (mangled)
  bool defined = false;
  bool weak = false;
  bool typed = false;  // a function or object: the linker gives an undefined symbol the type of
                       // the definition it found, so an untyped one was defined by no library
  std::string version;  // "" when unversioned
  std::string library;  // for an undefined versioned symbol, the library its version is required of
};

struct ElfFile {
  std::string path;
  int bits = 0;  // 32 or 64
  uint16_t machine = 0;  // e_machine: EM_ARM, EM_X86_64...
  std::string soname;  // DT_SONAME, "" without one
  std::vector<std::string> needed;  // DT_NEEDED, in the file's order
  std::vector<VersionNeed> version_needs;
  std::vector<std::string> version_definitions;  // .gnu.version_d, without the file's base name
  std::vector<DynamicSymbol> symbols;  // .dynsym without its local entries
};

// "ELF32 ARM", "ELF64 x86-64".
std::string ElfKind(int bits, uint16_t machine);

// Throws RunnerError naming the file when it cannot be read, is no little-endian ELF file, or is
// cut short or malformed where the tables above lie.
ElfFile ReadElfFile(const std::string& path);

}  // namespace qiraoid
