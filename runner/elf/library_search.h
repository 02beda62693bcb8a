// Where a controller's libraries are looked for: the library folders of its root file system, or
// one folder of libraries. Links are followed as they would be on the controller, inside the root
// (an absolute link starts again at the root, ".." stops there), never into the build machine's
// own files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qiraoid {

struct LibraryLookup {
  std::string inside;  // the library's file as the controller names it ("/lib/.../libc.so.6"); "" when absent
  std::string file;  // the same file on this machine, below the root
  std::string problem;  // why it was not found, when it was not
};

class LibraryFolders {
 public:
  // The folders the loader searches for a library of that machine: lib/<triplet>, usr/lib/<triplet>,
  // then (64 bits) lib64 and usr/lib64, then lib and usr/lib, below root.
  static LibraryFolders OfRoot(const std::string& root, int bits, uint16_t machine);
  // One folder, its links followed inside it.
  static LibraryFolders OfFolder(const std::string& folder);

  // The first of the folders that holds a regular file by that name, its links followed.
  LibraryLookup Find(const std::string& soname) const;
  // "ROOT (lib/arm-linux-gnueabihf, usr/lib/arm-linux-gnueabihf, lib, usr/lib)", or the folder.
  std::string Describe() const;

 private:
  LibraryFolders(std::string root, std::vector<std::string> folders);

  std::string root_;
  std::vector<std::string> folders_;  // inside the root
};

// A path inside root with its links followed inside it: "" and `problem` set when a component is
// absent, a link dangles, or links loop.
std::string ResolveInside(const std::string& root, const std::string& path, std::string& problem);

}  // namespace qiraoid
