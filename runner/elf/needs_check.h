// A plug-in's needs against a controller's libraries: each library found, each version it must
// define defined by it, and each symbol the plug-in takes unversioned from its libraries defined by
// one of them. The libraries' files are read, never loaded.
#pragma once

#include <string>
#include <vector>

#include "runner/elf/library_search.h"
#include "runner/elf/plugin_needs.h"

namespace qiraoid {

struct LibraryCheck {
  std::string soname;
  std::string found;  // the file as the controller names it; "" when not found
  std::string problem;  // why it was not found, or why the file found is no such library
  std::vector<std::string> missing_versions;
};

struct NeedsCheck {
  std::vector<LibraryCheck> libraries;
  bool symbols_checked = false;  // only when every library was found
  std::vector<std::string> missing_symbols;  // demangled

  // Each need that is not met: "libjsoncpp.so.25", "GLIBC_2.34 of libc.so.6", "symbol NAME".
  std::vector<std::string> Missing() const;
};

NeedsCheck CheckNeeds(const PluginNeeds& needs, const LibraryFolders& folders);

}  // namespace qiraoid
