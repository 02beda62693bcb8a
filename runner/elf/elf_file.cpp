#include "runner/elf/elf_file.h"

#include <elf.h>
#include <sys/stat.h>

#include <array>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <utility>

#include "runner/base/runner_error.h"
#include "runner/elf/elf_bytes.h"

namespace qiraoid {

namespace {

// A shared object is a few MB; a larger file is no library to read whole.
constexpr uint64_t kMaxFileBytes = 512ull << 20;

template <typename EhdrT, typename ShdrT, typename DynT, typename SymT>
struct Layout {
  using Ehdr = EhdrT;
  using Shdr = ShdrT;
  using Dyn = DynT;
  using Sym = SymT;
};
using Layout32 = Layout<Elf32_Ehdr, Elf32_Shdr, Elf32_Dyn, Elf32_Sym>;
using Layout64 = Layout<Elf64_Ehdr, Elf64_Shdr, Elf64_Dyn, Elf64_Sym>;

// A section header, whatever the file's class.
struct Section {
  uint32_t type = 0;
  uint64_t offset = 0;
  uint64_t size = 0;
  uint32_t link = 0;
  uint32_t info = 0;
};

std::string FileBytes(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) throw RunnerError("cannot read " + path + ": no such file");
  if (!S_ISREG(status.st_mode)) throw RunnerError(path + " is not a regular file");
  if (static_cast<uint64_t>(status.st_size) > kMaxFileBytes)
    throw RunnerError(path + " is too large for a shared object");
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  if (!(in && bytes << in.rdbuf()) && status.st_size > 0) throw RunnerError("cannot read " + path);
  return bytes.str();
}

template <typename L>
std::vector<Section> Sections(const ElfBytes& bytes, const typename L::Ehdr& header) {
  if (header.e_shnum == 0) bytes.Malformed("no section headers");
  if (header.e_shentsize != sizeof(typename L::Shdr)) bytes.Malformed("section headers of an unknown size");
  std::vector<Section> sections;
  for (uint64_t i = 0; i < header.e_shnum; ++i) {
    const auto shdr = bytes.At<typename L::Shdr>(header.e_shoff + i * sizeof(typename L::Shdr));
    sections.push_back(
        {shdr.sh_type, shdr.sh_offset, shdr.sh_type == SHT_NOBITS ? 0 : shdr.sh_size, shdr.sh_link, shdr.sh_info});
  }
  return sections;
}

// Reads the tables of one file, its sections already known.
class TableReader {
 public:
  TableReader(const ElfBytes& bytes, std::vector<Section> sections) : bytes_(bytes), sections_(std::move(sections)) {}

  const Section* Find(uint32_t type) const {
    for (const Section& section : sections_) {
      if (section.type == type) return &section;
    }
    return nullptr;
  }

  // The name at offset in the string table a section links to.
  std::string Name(const Section& section, uint64_t offset) const {
    if (section.link >= sections_.size()) bytes_.Malformed("a section linked to no string table");
    const Section& strings = sections_[section.link];
    return bytes_.Text(strings.offset, strings.size, offset);
  }

  void CheckWithinFile(const Section& section) const {
    if (section.offset > bytes_.size() || section.size > bytes_.size() - section.offset) {
      bytes_.Malformed("a section past the end of the file");
    }
  }

  // The number of entries of `entry` bytes in a section, which lies in the file.
  uint64_t Count(const Section& section, uint64_t entry) const {
    CheckWithinFile(section);
    return section.size / entry;
  }

  const ElfBytes& bytes() const { return bytes_; }

 private:
  const ElfBytes& bytes_;
  std::vector<Section> sections_;
};

template <typename L>
void ReadDynamic(const TableReader& tables, ElfFile& file) {
  const Section* dynamic = tables.Find(SHT_DYNAMIC);
  if (dynamic == nullptr) return;
  const uint64_t count = tables.Count(*dynamic, sizeof(typename L::Dyn));
  for (uint64_t i = 0; i < count; ++i) {
    const auto entry = tables.bytes().template At<typename L::Dyn>(dynamic->offset + i * sizeof(typename L::Dyn));
    if (entry.d_tag == DT_NULL) break;
    if (entry.d_tag == DT_NEEDED) file.needed.push_back(tables.Name(*dynamic, entry.d_un.d_val));
    if (entry.d_tag == DT_SONAME) file.soname = tables.Name(*dynamic, entry.d_un.d_val);
  }
}

// A version index of .gnu.version as the version it names, and the library it is required of.
using VersionIndex = std::map<uint16_t, std::pair<std::string, std::string>>;

// .gnu.version_r: each library and the versions required of it (Elf32_ and Elf64_Verneed are laid
// out alike).
void ReadVersionNeeds(const TableReader& tables, ElfFile& file, VersionIndex& index) {
  const Section* section = tables.Find(SHT_GNU_verneed);
  if (section == nullptr) return;
  tables.CheckWithinFile(*section);
  const uint64_t limit = section->size / sizeof(Elf32_Verneed);  // a chain longer than this loops
  uint64_t offset = section->offset;
  for (uint64_t i = 0; i < section->info && i < limit; ++i) {
    const auto need = tables.bytes().At<Elf32_Verneed>(offset);
    VersionNeed library{tables.Name(*section, need.vn_file), {}};
    uint64_t aux_offset = offset + need.vn_aux;
    for (uint16_t j = 0; j < need.vn_cnt; ++j) {
      const auto aux = tables.bytes().At<Elf32_Vernaux>(aux_offset);
      std::string name = tables.Name(*section, aux.vna_name);
      index[aux.vna_other] = {name, library.library};
      library.versions.push_back(std::move(name));
      aux_offset += aux.vna_next;
    }
    file.version_needs.push_back(std::move(library));
    if (need.vn_next == 0) break;
    offset += need.vn_next;
  }
}

// .gnu.version_d: the versions the file defines, its base (its own name) left out.
void ReadVersionDefinitions(const TableReader& tables, ElfFile& file, VersionIndex& index) {
  const Section* section = tables.Find(SHT_GNU_verdef);
  if (section == nullptr) return;
  tables.CheckWithinFile(*section);
  const uint64_t limit = section->size / sizeof(Elf32_Verdef);
  uint64_t offset = section->offset;
  for (uint64_t i = 0; i < section->info && i < limit; ++i) {
    const auto definition = tables.bytes().At<Elf32_Verdef>(offset);
    if (definition.vd_cnt > 0) {
      const auto aux = tables.bytes().At<Elf32_Verdaux>(offset + definition.vd_aux);
      std::string name = tables.Name(*section, aux.vda_name);
      index[definition.vd_ndx] = {name, ""};
      if ((definition.vd_flags & VER_FLG_BASE) == 0) file.version_definitions.push_back(std::move(name));
    }
    if (definition.vd_next == 0) break;
    offset += definition.vd_next;
  }
}

template <typename L>
void ReadSymbols(const TableReader& tables, const VersionIndex& index, ElfFile& file) {
  const Section* symbols = tables.Find(SHT_DYNSYM);
  if (symbols == nullptr) return;
  const Section* versions = tables.Find(SHT_GNU_versym);
  const uint64_t count = tables.Count(*symbols, sizeof(typename L::Sym));
  if (versions != nullptr && tables.Count(*versions, sizeof(uint16_t)) < count) {
    tables.bytes().Malformed("fewer symbol versions than dynamic symbols");
  }
  for (uint64_t i = 1; i < count; ++i) {
    const auto sym = tables.bytes().template At<typename L::Sym>(symbols->offset + i * sizeof(typename L::Sym));
    const unsigned type = ELF32_ST_TYPE(sym.st_info);
    const unsigned bind = ELF32_ST_BIND(sym.st_info);
    // A local symbol (ARM's section symbols) is neither offered nor needed.
    if (bind == STB_LOCAL) continue;
    DynamicSymbol symbol;
    symbol.name = tables.Name(*symbols, sym.st_name);
    symbol.defined = sym.st_shndx != SHN_UNDEF;
    symbol.weak = bind == STB_WEAK;
    symbol.typed = type != STT_NOTYPE;
    if (versions != nullptr) {
      const uint16_t version = tables.bytes().At<uint16_t>(versions->offset + i * sizeof(uint16_t)) &
                               0x7fff;  // the top bit hides a version, it names none
      const auto named = index.find(version);
      if (version > VER_NDX_GLOBAL && named != index.end()) {
        symbol.version = named->second.first;
        symbol.library = named->second.second;
      }
    }
    file.symbols.push_back(std::move(symbol));
  }
}

template <typename L>
ElfFile ReadTables(const ElfBytes& bytes, ElfFile file) {
  const auto header = bytes.At<typename L::Ehdr>(0);
  file.machine = header.e_machine;
  const TableReader tables(bytes, Sections<L>(bytes, header));
  VersionIndex index;
  ReadDynamic<L>(tables, file);
  ReadVersionNeeds(tables, file, index);
  ReadVersionDefinitions(tables, file, index);
  ReadSymbols<L>(tables, index, file);
  return file;
}

}  // namespace

std::string ElfKind(int bits, uint16_t machine) {
  static const std::map<uint16_t, std::string> kMachines = {
      {EM_ARM, "ARM"},      {EM_AARCH64, "AArch64"}, {EM_X86_64, "x86-64"}, {EM_386, "i386"},
      {EM_RISCV, "RISC-V"}, {EM_MIPS, "MIPS"},       {EM_PPC, "PowerPC"},   {EM_PPC64, "PowerPC64"}};
  const auto named = kMachines.find(machine);
  return "ELF" + std::to_string(bits) + " " +
         (named != kMachines.end() ? named->second : "machine " + std::to_string(machine));
}

ElfFile ReadElfFile(const std::string& path) {
  const ElfBytes bytes(FileBytes(path), path);
  const auto ident = bytes.size() >= EI_NIDENT ? bytes.At<std::array<unsigned char, EI_NIDENT>>(0)
                                               : std::array<unsigned char, EI_NIDENT>{};
  if (bytes.size() < EI_NIDENT || std::memcmp(ident.data(), ELFMAG, SELFMAG) != 0) {
    throw RunnerError(path + " is not an ELF file");
  }
  if (ident[EI_DATA] != ELFDATA2LSB) throw RunnerError(path + " is a big-endian ELF file, which is not read");
  ElfFile file;
  file.path = path;
  if (ident[EI_CLASS] == ELFCLASS32) {
    file.bits = 32;
    return ReadTables<Layout32>(bytes, std::move(file));
  }
  if (ident[EI_CLASS] == ELFCLASS64) {
    file.bits = 64;
    return ReadTables<Layout64>(bytes, std::move(file));
  }
  throw RunnerError(path + " is an ELF file of an unknown class");
}

}  // namespace qiraoid
