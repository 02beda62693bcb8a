// The needs report as zrmhost needs prints it: what the plug-in needs of the host process, then,
// given a controller's libraries, where each need is met and which are not.
#pragma once

#include <string>
#include <vector>

#include "runner/elf/needs_check.h"
#include "runner/elf/plugin_needs.h"

namespace qiraoid {

// "PLUGIN: ELF32 ARM", a line per library ("needs libc.so.6: GLIBC_2.4 ... GLIBC_2.34"), the
// std::string ABI, and the host's operations, one per line.
std::vector<std::string> NeedsLines(const std::string& plugin, const PluginNeeds& needs);

// "against FOLDERS:", a line per library (where it was found and what it lacks), the symbols no
// library defines, then "missing: ..." or "every need is met".
std::vector<std::string> CheckLines(const std::string& folders, const NeedsCheck& check);

}  // namespace qiraoid
