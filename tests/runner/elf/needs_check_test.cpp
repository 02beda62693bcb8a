// What a plug-in needs and whether a controller's root meets it: the miniature plug-in against
// roots laid out as controllers lay them out (each library where the loader looks, behind links,
// older, absent, of another machine), and the tree's own plug-in against the root it was built
// against, whose host operations are the stand-in host's.
#include <elf.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "runner/elf/elf_file.h"
#include "runner/elf/library_search.h"
#include "runner/elf/needs_check.h"
#include "runner/elf/needs_report.h"
#include "runner/elf/plugin_needs.h"
#include "tests/support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

const std::string kTriplet = LIBRARY_TRIPLET;
// Given as a path inside a root, with the leading slash that Root needs, so the same string serves
// to place a file and to compare with the found path of a check.
const std::string kTripletLib = "/usr/lib/" + kTriplet;

// Reads in binary mode so the bytes of a library reach the root unchanged. A path that cannot be
// opened gives an empty string, not an error.
std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Builds a root below a scratch folder: files copied or written, links made as given.
class Root {
 public:
  // The path is a plain prefix: every inside path is appended to it as text, so it must begin with
  // a slash.
  explicit Root(const std::string& path) : path_(path) {}
  const Root& Copy(const std::string& inside, const std::string& from) const { return Write(inside, FileText(from)); }
  // Joined as strings because the / operator of fs::path would drop the root when its right side
  // is absolute, and the file would land on the build machine. The stream is a temporary, closed
  // at the end of the statement, so the bytes are on disk before the next call in the chain.
  const Root& Write(const std::string& inside, const std::string& bytes) const {
    fs::create_directories(fs::path(path_ + inside).parent_path());
    std::ofstream(path_ + inside, std::ios::binary) << bytes;
    return *this;
  }
  // The target is stored as given, without the scratch folder in front and without having to
  // exist, which is how a controller's root looks when copied elsewhere. Creating a link where
  // something already stands throws.
  const Root& Link(const std::string& inside, const std::string& target) const {
    fs::create_directories(fs::path(path_ + inside).parent_path());
    fs::create_symlink(target, path_ + inside);
    return *this;
  }

 private:
  std::string path_;
};

// The newer libneeds.so.1 as built for another machine: only its e_machine differs.
std::string OfAnotherMachine(std::string bytes) {
  // The other machine is of the same class as the file, EM_386 for ELF32 and EM_AARCH64 for ELF64,
  // so that a refusal can only come from the machine and not from the word size.
  const uint16_t other = bytes[EI_CLASS] == ELFCLASS32 ? EM_386 : EM_AARCH64;
  // The 32-bit header's offset serves both classes: only e_ident (16 bytes) and e_type (2 bytes)
  // stand before e_machine, so it is at 18 in each. Two bytes replace two, which leaves every
  // later offset valid.
  bytes.replace(offsetof(Elf32_Ehdr, e_machine), sizeof other, reinterpret_cast<const char*>(&other), sizeof other);
  return bytes;
}

qiraoid::NeedsCheck ConsumerAgainst(const qiraoid::LibraryFolders& folders) {
  const qiraoid::ElfFile consumer = qiraoid::ReadElfFile(CONSUMER);
  return qiraoid::CheckNeeds(qiraoid::NeedsOf(consumer), folders);
}

// The word size and machine come from the plug-in itself, so the same tests hold for an armhf and
// a native build.
qiraoid::LibraryFolders FoldersOfRoot(const std::string& root, const std::string& plugin) {
  const qiraoid::ElfFile elf = qiraoid::ReadElfFile(plugin);
  return qiraoid::LibraryFolders::OfRoot(root, elf.bits, elf.machine);
}

// One way to lay out a root and what the check must then say. The name becomes part of the test's
// name, so it must be unique and made of letters, digits or underscores.
struct Layout {
  const char* name;
  std::function<void(const Root&)> make;
  std::string found;  // where libneeds.so.1 is found, inside the root; "" when it is not
  std::vector<std::string> missing;
  std::string problem;  // part of why libneeds.so.1 was not found
};

class NeedsAgainstRootTest : public ::testing::TestWithParam<Layout> {};

// Each layout gets a scratch folder of its own, so no file or link of one can be found by another.
TEST_P(NeedsAgainstRootTest, FindsEachLibraryAndNamesWhatIsMissing) {
  const Layout& layout = GetParam();
  ScratchDir dir;
  layout.make(Root(dir.path()));
  const qiraoid::NeedsCheck check = ConsumerAgainst(FoldersOfRoot(dir.path(), CONSUMER));
  // Fatal, because the next line indexes the list. The consumer needs two libraries, and
  // libneeds.so.1 is the first of them.
  ASSERT_EQ(check.libraries.size(), 2u);
  const qiraoid::LibraryCheck& needs = check.libraries[0];
  EXPECT_EQ(needs.soname, "libneeds.so.1");
  EXPECT_EQ(needs.found, layout.found);
  EXPECT_THAT(needs.problem, HasSubstr(layout.problem));
  // Compared whole, so anything missing from libplain.so.1 would fail the layout too.
  EXPECT_EQ(check.Missing(), layout.missing);
}

const std::string kNew = NEEDS_NEW;
const std::string kPlain = kTripletLib + "/libplain.so.1";
// Puts in the libplain.so.1 that has plain_call, so that what a layout reports comes from
// libneeds.so.1 alone. It returns the root it was given, to be chained further.
const Root& WithPlain(const Root& root) { return root.Copy(kPlain, PLAIN_NEW); }

// Finding a library and being content with it are separate results: the older libneeds.so.1 has
// its path in found and still gives the missing entry "NEEDS_2.0 of libneeds.so.1". A library
// without versions can only be judged by its symbols, hence the entry "symbol plain_call".
INSTANTIATE_TEST_SUITE_P(
    Layouts, NeedsAgainstRootTest,
    ::testing::Values(
        Layout{"NewerLibraries",
               [](const Root& r) { WithPlain(r).Copy(kTripletLib + "/libneeds.so.1", NEEDS_NEW); },
               kTripletLib + "/libneeds.so.1",
               {},
               ""},
        Layout{"AnOlderLibraryLacksTheNewerVersion",
               [](const Root& r) { WithPlain(r).Copy(kTripletLib + "/libneeds.so.1", NEEDS_OLD); },
               kTripletLib + "/libneeds.so.1",
               {"NEEDS_2.0 of libneeds.so.1"},
               ""},
        Layout{"AnUnversionedLibraryLacksASymbol",
               [](const Root& r) { r.Copy(kTripletLib + "/libneeds.so.1", NEEDS_NEW).Copy(kPlain, PLAIN_OLD); },
               kTripletLib + "/libneeds.so.1",
               {"symbol plain_call"},
               ""},
        Layout{"NoSuchLibrary", [](const Root& r) { WithPlain(r); }, "", {"libneeds.so.1"}, "in none of "},
        Layout{"TheTripletFolderBeforeTheGenericOne",
               [](const Root& r) {
                 // The older library in /lib would give a missing NEEDS_2.0, so the empty list
                 // shows that the triplet folder won.
                 WithPlain(r).Copy("/lib/libneeds.so.1", NEEDS_OLD).Copy(kTripletLib + "/libneeds.so.1", NEEDS_NEW);
               },
               kTripletLib + "/libneeds.so.1",
               {},
               ""},
        Layout{"AnAbsoluteLinkStartsAtTheRoot",
               [](const Root& r) {
                 // Followed as the build machine would, the target would be its own /opt. It has
                 // to be looked up below the scratch folder, and found names the end of the link,
                 // not the link.
                 WithPlain(r)
                     .Copy("/opt/real/libneeds.so.1.0", NEEDS_NEW)
                     .Link("/lib/" + kTriplet + "/libneeds.so.1", "/opt/real/libneeds.so.1.0");
               },
               "/opt/real/libneeds.so.1.0",
               {},
               ""},
        Layout{
            "AMergedUsr",
            [](const Root& r) { WithPlain(r).Copy(kTripletLib + "/libneeds.so.1", NEEDS_NEW).Link("/lib", "usr/lib"); },
            kTripletLib + "/libneeds.so.1",
            {},
            ""},
        Layout{"DotDotStopsAtTheRoot",
               [](const Root& r) {
                 // The link climbs further than its folder is deep. The surplus steps must stay at
                 // the root, as the parent of / is / on a running system, and not leave the
                 // scratch folder.
                 WithPlain(r)
                     .Copy("/opt/real/libneeds.so.1.0", NEEDS_NEW)
                     .Link(kTripletLib + "/libneeds.so.1", "../../../../../../../../opt/real/libneeds.so.1.0");
               },
               "/opt/real/libneeds.so.1.0",
               {},
               ""},
        Layout{"ALinkToTheBuildMachinesFileIsNotFollowedOutOfTheRoot",
               [](const Root& r) { WithPlain(r).Link(kTripletLib + "/libneeds.so.1", kNew); },
               "",
               {"libneeds.so.1"},
               kTripletLib + "/libneeds.so.1 is a link to " + kNew + ", which the root does not hold"},
        Layout{"LinksThatLoop",
               [](const Root& r) {
                 // Each link names the other in the same folder, so following them never reaches a
                 // file and the search has to give up by itself.
                 WithPlain(r)
                     .Link(kTripletLib + "/libneeds.so.1", "libneeds.so.1.0")
                     .Link(kTripletLib + "/libneeds.so.1.0", "libneeds.so.1");
               },
               "",
               {"libneeds.so.1"},
               "links loop at "},
        Layout{"AFileThatIsNoElfFile",
               [](const Root& r) { WithPlain(r).Write(kTripletLib + "/libneeds.so.1", "INPUT(-lneeds)\n"); },
               "",
               {"libneeds.so.1"},
               "is not an ELF file"},
        Layout{"ALibraryOfAnotherMachine",
               [](const Root& r) {
                 WithPlain(r).Write(kTripletLib + "/libneeds.so.1", OfAnotherMachine(FileText(NEEDS_NEW)));
               },
               "",
               {"libneeds.so.1"},
               kTripletLib + "/libneeds.so.1 is ELF"}),
    [](const auto& info) { return std::string(info.param.name); });

// Here the folder takes the place of the root: the absolute target /real/libneeds.so.1.0 starts at
// the folder, and found paths are told from it as well.
TEST(NeedsAgainstFolder, FollowsTheFoldersOwnLinksInsideIt) {
  ScratchDir dir;
  Root(dir.path())
      .Copy("/libplain.so.1", PLAIN_NEW)
      .Copy("/real/libneeds.so.1.0", NEEDS_NEW)
      .Link("/libneeds.so.1", "/real/libneeds.so.1.0");
  const qiraoid::NeedsCheck check = ConsumerAgainst(qiraoid::LibraryFolders::OfFolder(dir.path()));
  EXPECT_THAT(check.Missing(), IsEmpty());
  EXPECT_EQ(check.libraries[0].found, "/real/libneeds.so.1.0");
  EXPECT_EQ(check.libraries[1].found, "/libplain.so.1");
}

// One library is there but too old and the other is absent, so both kinds of lack appear in one
// report. The closing line adds the library to the version, which the library's own line has no
// need to repeat.
TEST(NeedsReport, NamesEachLibrarysFileAndWhatItLacks) {
  ScratchDir dir;
  Root(dir.path()).Copy(kTripletLib + "/libneeds.so.1", NEEDS_OLD);
  const qiraoid::LibraryFolders folders = FoldersOfRoot(dir.path(), CONSUMER);
  EXPECT_THAT(qiraoid::CheckLines(folders.Describe(), ConsumerAgainst(folders)),
              ElementsAre("against " + folders.Describe() + ":",
                          "libneeds.so.1: " + kTripletLib + "/libneeds.so.1, missing NEEDS_2.0",
                          "libplain.so.1: missing, in none of the folders",
                          "missing: NEEDS_2.0 of libneeds.so.1, libplain.so.1"));
}

// No root is involved: all of this comes from the consumer alone. Its two calls without a version
// end in different lists, the host's one demangled with its parameters and plain_call among the
// library symbols.
TEST(PluginNeeds, TellsTheLibrariesTheirVersionsAndTheHostsOperations) {
  const qiraoid::PluginNeeds needs = qiraoid::NeedsOf(qiraoid::ReadElfFile(CONSUMER));
  ASSERT_EQ(needs.libraries.size(), 2u);
  EXPECT_EQ(needs.libraries[0].library, "libneeds.so.1");
  EXPECT_THAT(needs.libraries[0].versions, ElementsAre("NEEDS_1.0", "NEEDS_2.0"));
  EXPECT_EQ(needs.libraries[1].library, "libplain.so.1");
  EXPECT_THAT(needs.libraries[1].versions, IsEmpty());
  EXPECT_THAT(needs.host_operations, ElementsAre("host_operation(int)"));
  EXPECT_THAT(needs.library_symbols, ElementsAre("plain_call"));
}

// libstdc++ has two layouts of std::string whose mangled names differ, so a plug-in's symbols tell
// which one it was built with.
TEST(PluginNeeds, TellsTheStringAbi) {
  EXPECT_EQ(qiraoid::NeedsOf(qiraoid::ReadElfFile(PLUGIN_PATH)).string_abi, qiraoid::StringAbi::kCxx11);
  EXPECT_EQ(qiraoid::NeedsOf(qiraoid::ReadElfFile(OLD_ABI_PLUGIN)).string_abi, qiraoid::StringAbi::kOld);
}

// The plug-in built here runs on the root it was built against, and what it leaves to the host
// process is what the stand-in host defines in its stead.
TEST(PluginNeeds, ThePluginsNeedsAreMetByItsBuildRootAndItsHostOperationsByTheStandIn) {
  const qiraoid::PluginNeeds needs = qiraoid::NeedsOf(qiraoid::ReadElfFile(PLUGIN_PATH));
  const qiraoid::NeedsCheck check = qiraoid::CheckNeeds(needs, FoldersOfRoot(BUILD_ROOT, PLUGIN_PATH));
  EXPECT_TRUE(check.symbols_checked);
  EXPECT_THAT(check.Missing(), IsEmpty());
  std::set<std::string> stand_in;
  for (const qiraoid::DynamicSymbol& symbol : qiraoid::ReadElfFile(STANDIN_LIBRARY).symbols) {
    if (symbol.defined) stand_in.insert(qiraoid::Demangled(symbol.name));
  }
  // Without one operation known to be there, an empty list would let the loop below pass having
  // compared nothing.
  ASSERT_THAT(needs.host_operations, Contains("ZRMVDevice::InitSetting(Json::Value const&)"));
  for (const std::string& operation : needs.host_operations) {
    EXPECT_EQ(stand_in.count(operation), 1u) << operation << " is no operation of the stand-in host";
  }
}

}  // namespace
