#include "runner/elf/elf_bytes.h"

#include "runner/base/runner_error.h"

namespace qiraoid {

std::string ElfBytes::Text(uint64_t table, uint64_t table_size, uint64_t offset) const {
  Check(table, table_size);
  if (offset >= table_size) Malformed("a name at offset " + std::to_string(offset) + " past its string table");
  const char* start = bytes_.data() + table + offset;
  const void* end = std::memchr(start, '\0', table_size - offset);
  if (end == nullptr) Malformed("a name without its end in its string table");
  return std::string(start, static_cast<const char*>(end));
}

void ElfBytes::Malformed(const std::string& what) const { throw RunnerError(path_ + ": malformed ELF file: " + what); }

void ElfBytes::Check(uint64_t offset, uint64_t length) const {
  if (offset > bytes_.size() || length > bytes_.size() - offset) {
    Malformed(std::to_string(length) + " bytes at offset " + std::to_string(offset) + " lie past its end (" +
              std::to_string(bytes_.size()) + " bytes)");
  }
}

}  // namespace qiraoid
