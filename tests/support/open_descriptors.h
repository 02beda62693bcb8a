// How many descriptors this process holds now: the entries of /proc/self/fd, the listing's own
// among them, so only differences between two counts mean anything. Header-only, for any test.
#pragma once

#include <dirent.h>

inline int OpenDescriptors() {
  int count = 0;
  if (DIR* directory = opendir("/proc/self/fd")) {
    while (readdir(directory) != nullptr) ++count;
    closedir(directory);
  }
  return count;
}
