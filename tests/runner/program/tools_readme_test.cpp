// The tools package's README against the runner: the option table of each command names every
// option `zrmhost COMMAND --help` lists, and nothing else. (Its table of metrics is held to the
// page in readme_metrics_test.cpp.)
#include <algorithm>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/subprocess.h"

namespace {

using ::testing::ContainerEq;

const std::string kRunner = ZRMHOST_PATH;

std::string ToolsReadme() {
  std::ifstream in(TOOLS_README_PATH);
  EXPECT_TRUE(in) << "cannot read " << TOOLS_README_PATH;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The first group of each line that matches, sorted.
std::vector<std::string> Firsts(const std::vector<std::string>& lines, const std::regex& pattern) {
  std::vector<std::string> found;
  std::smatch match;
  for (const std::string& line : lines) {
    if (std::regex_match(line, match, pattern)) found.push_back(match[1]);
  }
  std::sort(found.begin(), found.end());
  return found;
}

// The lines of the README's section "### `zrmhost COMMAND`", up to the next heading.
std::vector<std::string> CommandSection(const std::string& readme, const std::string& command) {
  std::vector<std::string> section;
  bool inside = false;
  for (const std::string& line : Lines(readme)) {
    if (line.rfind('#', 0) == 0) inside = line == "### `zrmhost " + command + "`";
    if (inside) section.push_back(line);
  }
  return section;
}

TEST(ToolsReadme, EachCommandsTableNamesEveryOptionOfItsHelp) {
  const std::string readme = ToolsReadme();
  // "  --rounds N   stop once...", "  FILE TEXT REQUIRED   a history file"; --help is every command's.
  const std::regex help_entry(R"( {2}(--[a-z.-]+|[A-Z]+)\b.*)");
  const std::regex table_row(R"(\| `(--[a-z.-]+|[A-Z]+)[^`]*` \|.*)");
  for (const char* command : {"run", "replay", "dump", "check", "needs"}) {
    const ProcessResult help = RunProcess({kRunner, command, "--help"});
    ASSERT_EQ(help.exit_code, 0) << command;
    std::vector<std::string> options = Firsts(Lines(help.out), help_entry);
    options.erase(std::remove(options.begin(), options.end(), "--help"), options.end());
    ASSERT_FALSE(options.empty()) << command;
    EXPECT_THAT(Firsts(CommandSection(readme, command), table_row), ContainerEq(options)) << command;
  }
}

}  // namespace
