// A query string's parameters as a scraper sends them: the first value of a name, percent-decoded,
// and pairs that cannot be decoded passed over; every pair in order for a page that takes several.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "exporter/query_parameters.h"

namespace qiraoid {
namespace {

struct Case {
  const char* query;
  const char* name;
  std::optional<std::string> value;
};

const Case kCases[] = {
    {"target=12", "target", "12"},
    {"module=a&target=12", "target", "12"},
    {"target=12&target=13", "target", "12"},  // the first one
    {"target=1%32", "target", "12"},  // percent-decoded
    {"ta%72get=12", "target", "12"},  // names too
    {"target=a+b%2Bc", "target", "a b+c"},  // + a space, %2B a plus
    {"target=a%3Db&x=1", "target", "a=b"},
    {"target=x=y", "target", "x=y"},  // the first = parts name and value
    {"target", "target", ""},
    {"target=", "target", ""},
    {"target=%zz&target=12", "target", "12"},  // a pair that does not decode is passed over
    {"target=%1&target=12", "target", "12"},
    {"target=12%", "target", std::nullopt},
    {"targets=12&xtarget=13", "target", std::nullopt},  // whole names only
    {"", "target", std::nullopt},
    {"&&target=7&", "target", "7"},  // empty pairs are nothing
    {"TARGET=12", "target", std::nullopt},  // names match by case
    {"target=%E7%AC%AC", "target", "\xE7\xAC\xAC"},  // bytes as sent, UTF-8 or not
};

TEST(QueryParameters, FirstDecodedValueOfAName) {
  for (const Case& test : kCases) {
    EXPECT_EQ(QueryParameter(test.query, test.name), test.value) << "query \"" << test.query << '"';
  }
}

TEST(QueryParameters, EveryDecodedPairInOrder) {
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(QueryPairs(""), Pairs());
  EXPECT_EQ(QueryPairs("&&state=failing&label.site=n%6Frth&&state"),
            (Pairs{{"state", "failing"}, {"label.site", "north"}, {"state", ""}}));
  EXPECT_EQ(QueryPairs("a=%zz&b%=1&label.x+y=a%3Db=c"), (Pairs{{"label.x y", "a=b=c"}}));
}

TEST(QueryParameters, PercentDecodingRefusesAnIncompleteEscape) {
  EXPECT_EQ(PercentDecoded("%41%4a%4A"), "AJJ");
  EXPECT_EQ(PercentDecoded("%00"), std::string(1, '\0'));
  EXPECT_EQ(PercentDecoded("%4"), std::nullopt);
  EXPECT_EQ(PercentDecoded("%"), std::nullopt);
  EXPECT_EQ(PercentDecoded("%g1"), std::nullopt);
}

}  // namespace
}  // namespace qiraoid
