// zrmhost needs: what the plug-in's file says it needs of the host process and, given a controller's
// root file system or library folder, whether that controller has it. Files are read, never loaded
// or run, so any build machine reports on a plug-in of any architecture.
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "runner/base/runner_error.h"
#include "runner/commands.h"
#include "runner/elf/elf_file.h"
#include "runner/elf/library_search.h"
#include "runner/elf/needs_check.h"
#include "runner/elf/needs_report.h"
#include "runner/elf/plugin_needs.h"

namespace qiraoid {

namespace {

void Print(const std::vector<std::string>& lines) {
  for (const std::string& line : lines) std::printf("%s\n", line.c_str());
}

}  // namespace

int ReportNeeds(const Options& options) {
  const bool against = !options.needs_root.empty() || !options.needs_libs.empty();
  const std::string& place = options.needs_root.empty() ? options.needs_libs : options.needs_root;
  struct stat status {};
  if (against && (::stat(place.c_str(), &status) != 0 || !S_ISDIR(status.st_mode))) {
    throw RunnerError(place + " is no folder");
  }
  const ElfFile plugin = ReadElfFile(options.plugin);
  const PluginNeeds needs = NeedsOf(plugin);
  Print(NeedsLines(options.plugin, needs));
  if (!against) {
    std::fflush(stdout);
    return 0;
  }
  const LibraryFolders folders = options.needs_root.empty()
                                     ? LibraryFolders::OfFolder(options.needs_libs)
                                     : LibraryFolders::OfRoot(options.needs_root, plugin.bits, plugin.machine);
  const NeedsCheck check = CheckNeeds(needs, folders);
  Print(CheckLines(folders.Describe(), check));
  std::fflush(stdout);
  return check.Missing().empty() ? 0 : 1;
}

}  // namespace qiraoid
