#include "runner/elf/library_search.h"

#include <elf.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <map>
#include <utility>

namespace qiraoid {

namespace {

// As the kernel's limit on links followed in one lookup.
constexpr int kMaxLinks = 40;

// Debian's multiarch triplet for a machine's library folders.
std::string Triplet(uint16_t machine) {
  static const std::map<uint16_t, std::string> kTriplets = {{EM_ARM, "arm-linux-gnueabihf"},
                                                            {EM_AARCH64, "aarch64-linux-gnu"},
                                                            {EM_X86_64, "x86_64-linux-gnu"},
                                                            {EM_386, "i386-linux-gnu"}};
  const auto found = kTriplets.find(machine);
  return found != kTriplets.end() ? found->second : "";
}

std::deque<std::string> Components(const std::string& path) {
  std::deque<std::string> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t end = std::min(path.find('/', start), path.size());
    if (end > start) parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

std::string Joined(const std::vector<std::string>& parts) {
  std::string path;
  for (const std::string& part : parts) path += "/" + part;
  return path.empty() ? "/" : path;
}

std::string LinkTarget(const std::string& file) {
  std::string target(4096, '\0');
  const ssize_t length = ::readlink(file.c_str(), target.data(), target.size());
  return length > 0 ? target.substr(0, static_cast<std::size_t>(length)) : "";
}

}  // namespace

std::string ResolveInside(const std::string& root, const std::string& path, std::string& problem) {
  std::vector<std::string> done;
  std::deque<std::string> todo = Components(path);
  std::string named_link;  // the last link that stood for the whole name, when one did
  int links = 0;
  problem.clear();
  while (!todo.empty()) {
    const std::string part = todo.front();
    todo.pop_front();
    if (part == ".") continue;
    if (part == "..") {
      if (!done.empty()) done.pop_back();
      continue;
    }
    done.push_back(part);
    const std::string file = root + Joined(done);
    struct stat status {};
    if (::lstat(file.c_str(), &status) != 0) {
      if (!named_link.empty()) problem = named_link + ", which the root does not hold";
      return "";
    }
    if (!S_ISLNK(status.st_mode)) continue;
    if (++links > kMaxLinks) {
      problem = "links loop at " + Joined(done);
      return "";
    }
    const std::string target = LinkTarget(file);
    if (todo.empty()) named_link = Joined(done) + " is a link to " + target;
    done.pop_back();
    if (!target.empty() && target[0] == '/') done.clear();
    const std::deque<std::string> parts = Components(target);
    todo.insert(todo.begin(), parts.begin(), parts.end());
  }
  return Joined(done);
}

LibraryFolders::LibraryFolders(std::string root, std::vector<std::string> folders)
    : root_(std::move(root)), folders_(std::move(folders)) {
  while (root_.size() > 1 && root_.back() == '/') root_.pop_back();
}

LibraryFolders LibraryFolders::OfRoot(const std::string& root, int bits, uint16_t machine) {
  std::vector<std::string> folders;
  const std::string triplet = Triplet(machine);
  if (!triplet.empty()) folders = {"lib/" + triplet, "usr/lib/" + triplet};
  if (bits == 64) folders.insert(folders.end(), {"lib64", "usr/lib64"});
  folders.insert(folders.end(), {"lib", "usr/lib"});
  return LibraryFolders(root, folders);
}

LibraryFolders LibraryFolders::OfFolder(const std::string& folder) { return LibraryFolders(folder, {"."}); }

LibraryLookup LibraryFolders::Find(const std::string& soname) const {
  const std::string root = root_ == "/" ? "" : root_;
  std::string told;  // the first dangling or looping link met
  for (const std::string& folder : folders_) {
    std::string problem;
    const std::string inside = ResolveInside(root, folder + "/" + soname, problem);
    struct stat status {};
    if (!inside.empty() && ::stat((root + inside).c_str(), &status) == 0 && S_ISREG(status.st_mode)) {
      return {inside, root + inside, ""};
    }
    if (told.empty()) told = problem;
  }
  return {"", "", told.empty() ? "in none of the folders" : told};
}

std::string LibraryFolders::Describe() const {
  if (folders_.size() == 1 && folders_[0] == ".") return root_;
  std::string text = root_ + " (";
  for (std::size_t i = 0; i < folders_.size(); ++i) text += (i > 0 ? ", " : "") + folders_[i];
  return text + ")";
}

}  // namespace qiraoid
