// The ELF reader against binutils' readelf, on the tree's plug-in, the C and C++ libraries of the
// root it was built against and the small fixtures: the same libraries needed, SONAME, versions
// required and defined, and dynamic symbols with their versions. In the armhf suite the files are
// ELF32 ARM, natively ELF64 x86-64. A file cut short or pointing past its end is refused, never
// read beyond.
#include <algorithm>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "runner/base/runner_error.h"
#include "runner/elf/elf_file.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/subprocess.h"

namespace {

using ::testing::ContainerEq;
using ::testing::HasSubstr;

const std::string kRoot = BUILD_ROOT;
const std::string kTriplet = LIBRARY_TRIPLET;

// What readelf and the reader each say of a file, in one form.
struct Summary {
  std::vector<std::string> needed;
  std::string soname;
  std::set<std::string> version_needs;  // "libc.so.6 GLIBC_2.34"
  std::set<std::string> version_definitions;  // "GLIBC_2.34"
  std::set<std::string> symbols;  // "memcpy@GLIBC_2.14 undefined", "needs_new@NEEDS_2.0 defined"
};

std::string SymbolEntry(const std::string& name, const std::string& version, bool defined, bool weak, bool typed) {
  return name + (version.empty() ? "" : "@" + version) + (defined ? " defined" : " undefined") + (weak ? " weak" : "") +
         (typed ? "" : " untyped");
}

std::string Readelf(const std::string& option, const std::string& file) {
  const ProcessResult result = RunProcess({READELF, "-W", option, file});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  return result.out;
}

Summary ReadelfSummary(const std::string& file) {
  Summary summary;
  std::smatch match;
  const std::regex needed(R"(\(NEEDED\)\s+Shared library: \[(.*)\])");
  const std::regex soname(R"(\(SONAME\)\s+Library soname: \[(.*)\])");
  for (const std::string& line : Lines(Readelf("-d", file))) {
    if (std::regex_search(line, match, needed)) summary.needed.push_back(match[1]);
    if (std::regex_search(line, match, soname)) summary.soname = match[1];
  }
  const std::regex need_file(R"(^\s+0x?[0-9a-f]+: Version: \d+\s+File: (\S+)\s+Cnt:)");
  const std::regex need_name(R"(^\s+0x[0-9a-f]+:\s+Name: (\S+)\s+Flags: .*Version: \d+)");
  const std::regex definition(R"(^\s+0x?[0-9a-f]+: Rev: \d+\s+Flags: (\S+)\s+Index: \d+\s+Cnt: \d+\s+Name: (\S+))");
  std::string library;
  for (const std::string& line : Lines(Readelf("-V", file))) {
    if (std::regex_search(line, match, need_file)) library = match[1];
    if (std::regex_search(line, match, need_name)) summary.version_needs.insert(library + " " + match[1].str());
    if (std::regex_search(line, match, definition) && match[1] != "BASE") summary.version_definitions.insert(match[2]);
  }
  // "   6: 00000000     0 FUNC    GLOBAL DEFAULT  UND __stack_chk_fail@GLIBC_2.4 (18)"
  // The null entry has no name, so no match; local ones (ARM's sections) are left out.
  const std::regex symbol(R"(^\s*\d+: [0-9a-f]+\s+\S+\s+(\S+)\s+(\S+)\s+\S+\s+(\S+)\s+([^@ ]+)@{0,2}(\S*))");
  for (const std::string& line : Lines(Readelf("--dyn-syms", file))) {
    if (!std::regex_search(line, match, symbol) || match[2] == "LOCAL") continue;
    summary.symbols.insert(
        SymbolEntry(match[4], match[5], match[3] != "UND", match[2] == "WEAK", match[1] != "NOTYPE"));
  }
  return summary;
}

Summary ReaderSummary(const std::string& file) {
  const qiraoid::ElfFile elf = qiraoid::ReadElfFile(file);
  Summary summary{elf.needed, elf.soname, {}, {}, {}};
  for (const qiraoid::VersionNeed& need : elf.version_needs) {
    for (const std::string& version : need.versions) summary.version_needs.insert(need.library + " " + version);
  }
  summary.version_definitions.insert(elf.version_definitions.begin(), elf.version_definitions.end());
  for (const qiraoid::DynamicSymbol& symbol : elf.symbols) {
    // readelf shows a version's own symbol (NEEDS_2.0, of version NEEDS_2.0) without its version.
    const std::string version = symbol.version == symbol.name ? "" : symbol.version;
    summary.symbols.insert(SymbolEntry(symbol.name, version, symbol.defined, symbol.weak, symbol.typed));
  }
  return summary;
}

class ElfFileTest : public ::testing::TestWithParam<std::string> {};

TEST_P(ElfFileTest, ReadsWhatReadelfReads) {
  const Summary expected = ReadelfSummary(GetParam());
  const Summary read = ReaderSummary(GetParam());
  EXPECT_EQ(read.needed, expected.needed);
  EXPECT_EQ(read.soname, expected.soname);
  EXPECT_THAT(read.version_needs, ContainerEq(expected.version_needs));
  EXPECT_THAT(read.version_definitions, ContainerEq(expected.version_definitions));
  EXPECT_THAT(read.symbols, ContainerEq(expected.symbols));
  EXPECT_FALSE(read.symbols.empty());
}

INSTANTIATE_TEST_SUITE_P(Files, ElfFileTest,
                         ::testing::Values(PLUGIN_PATH, CONSUMER, NEEDS_NEW, kRoot + "/lib/" + kTriplet + "/libc.so.6",
                                           kRoot + "/usr/lib/" + kTriplet + "/libstdc++.so.6"));

std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Cut at the identification, in the file header, in the section headers and in the tables.
TEST(ElfFileRefusal, AFileCutShortIsMalformedWhereverItEnds) {
  const std::string whole = FileText(CONSUMER);
  ScratchDir dir;
  for (const std::size_t size : {std::size_t{0}, std::size_t{3}, std::size_t{16}, std::size_t{40}, whole.size() / 4,
                                 whole.size() / 2, whole.size() - 1}) {
    const std::string cut = dir.Write("cut.so", whole.substr(0, size));
    try {
      qiraoid::ReadElfFile(cut);
      ADD_FAILURE() << "read a file cut at " << size << " of " << whole.size() << " bytes";
    } catch (const qiraoid::RunnerError& error) {
      EXPECT_THAT(error.what(), HasSubstr(cut)) << size;
    }
  }
}

TEST(ElfFileRefusal, NamesWhatIsWrong) {
  const std::string whole = FileText(CONSUMER);
  const bool elf64 = whole[4] == 2;
  std::string far_sections = whole;  // e_shoff past the end
  far_sections.replace(elf64 ? 40 : 32, elf64 ? 8 : 4, std::string(elf64 ? 8 : 4, '\x7f'));
  std::string big_endian = whole;
  big_endian[5] = 2;
  struct Case {
    const char* name;
    std::string bytes;
    const char* message;
  };
  const Case cases[] = {
      {"text", "not an ELF file\n", "is not an ELF file"},
      {"big_endian", big_endian, "is a big-endian ELF file, which is not read"},
      {"far_sections", far_sections, "malformed ELF file: "},
  };
  ScratchDir dir;
  for (const Case& each : cases) {
    const std::string file = dir.Write(each.name, each.bytes);
    try {
      qiraoid::ReadElfFile(file);
      ADD_FAILURE() << each.name;
    } catch (const qiraoid::RunnerError& error) {
      EXPECT_THAT(error.what(), HasSubstr(file)) << each.name;
      EXPECT_THAT(error.what(), HasSubstr(each.message)) << each.name;
    }
  }
  EXPECT_THROW(qiraoid::ReadElfFile(dir.path()), qiraoid::RunnerError);  // a folder
}

}  // namespace
