// A file's bytes read with every offset checked: a table that points past the end of the file, or a
// name without its terminating NUL, is a malformed file, never a read beyond the buffer.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <utility>

namespace qiraoid {

class ElfBytes {
 public:
  ElfBytes(std::string bytes, std::string path) : bytes_(std::move(bytes)), path_(std::move(path)) {}

  uint64_t size() const { return bytes_.size(); }

  // The T at offset, which must lie wholly in the file.
  template <typename T>
  T At(uint64_t offset) const {
    static_assert(std::is_trivially_copyable_v<T>);
    Check(offset, sizeof(T));
    T value;
    std::memcpy(&value, bytes_.data() + offset, sizeof(T));
    return value;
  }

  // The NUL-terminated text at offset within [table, table + table_size), a string table.
  std::string Text(uint64_t table, uint64_t table_size, uint64_t offset) const;

  // Throws RunnerError "PATH: malformed ELF file: <what>".
  [[noreturn]] void Malformed(const std::string& what) const;

 private:
  void Check(uint64_t offset, uint64_t length) const;

  std::string bytes_;
  std::string path_;
};

}  // namespace qiraoid
