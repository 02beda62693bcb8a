/*
 * Makes a uniquely named directory under TMPDIR, or /tmp when that is unset, and deletes it when
 * the object goes.
 */
#include "tests/support/scratch_dir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

ScratchDir::ScratchDir() {
  const char* dir = std::getenv("TMPDIR");
  std::string path = std::string(dir != nullptr ? dir : "/tmp") + "/runner-test-XXXXXX";
  if (::mkdtemp(path.data()) == nullptr) throw std::runtime_error("cannot create " + path);
  path_ = path;
}

ScratchDir::~ScratchDir() {
  std::error_code ignored;
  // The error_code overload reports a failed removal there instead of throwing from the
  // destructor.
  std::filesystem::remove_all(path_, ignored);
}

std::string ScratchDir::Write(const std::string& name, const std::string& text) const {
  std::string path = path_ + "/" + name;
  // The temporary stream closes with this statement, before the path is returned.
  std::ofstream(path, std::ios::binary) << text;
  return path;
}
