// The documents against what the runner writes: the exporter guide's table of metrics names every
// family of the page, with its type, and nothing else, and no other document holds a second copy;
// the tools' README's example round event shows the "pass" object's keys in the order the runner
// writes them.
#include <algorithm>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "runner/lines/agent_event_line.h"
#include "runner/prometheus/metrics_page.h"

namespace qiraoid {
namespace {

using ::testing::ContainerEq;
using ::testing::ElementsAreArray;

using Family = std::pair<std::string, std::string>;  // name, type

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string Readme(const char* path = README_PATH) {
  std::ifstream in(path);
  EXPECT_TRUE(in) << "cannot read " << path;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Matches in `lines`, each as the first group and the second (if any), sorted.
std::vector<Family> Matches(const std::vector<std::string>& lines, const std::regex& pattern) {
  std::vector<Family> found;
  std::smatch match;
  for (const std::string& line : lines) {
    if (std::regex_match(line, match, pattern)) found.emplace_back(match[1], match[2]);
  }
  std::sort(found.begin(), found.end());
  return found;
}

TEST(Readme, MetricsTableNamesEachFamilyOfThePageWithItsType) {
  const std::regex type_line(R"(# TYPE (\w+) (\w+))");
  const std::regex table_row(R"(\| `((?:qiraoid|process)_\w+)(?:\{[\w,]*\})?` \| (\w+) \|.*)");
  const std::vector<Family> page = Matches(Lines(MetricsPage({}, {})), type_line);
  ASSERT_FALSE(page.empty());
  // A row missing, one too many (or twice) or a wrong type shows as a difference here.
  EXPECT_THAT(Matches(Lines(Readme(EXPORTER_GUIDE_PATH)), table_row), ContainerEq(page)) << EXPORTER_GUIDE_PATH;
  // The table has one home: the other documents link to it.
  for (const char* other : {README_PATH, TOOLS_README_PATH}) {
    EXPECT_THAT(Matches(Lines(Readme(other)), table_row), ::testing::IsEmpty()) << other;
  }
}

std::vector<std::string> Keys(const std::string& object) {
  std::vector<std::string> keys;
  const std::regex key(R"re("(\w+)":)re");
  for (auto it = std::sregex_iterator(object.begin(), object.end(), key); it != std::sregex_iterator(); ++it) {
    keys.push_back((*it)[1]);
  }
  return keys;
}

TEST(Readme, RoundEventShowsThePassFiguresInTheirOrder) {
  const std::string readme = Readme(TOOLS_README_PATH);
  std::smatch example;
  ASSERT_TRUE(std::regex_search(readme, example, std::regex(R"re("pass":(\{[^}]*\}))re")))
      << TOOLS_README_PATH << " shows no round event with its pass figures";
  EXPECT_THAT(Keys(example[1]), ElementsAreArray(Keys(PassFiguresJson(PassFigures()))));
}

}  // namespace
}  // namespace qiraoid
