// Versions in the order they came: numbers compared as numbers, so GLIBC_2.4 comes before GLIBC_2.34.
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "runner/elf/version_order.h"

namespace {

using ::testing::ElementsAre;

// Compared as text, 2.34 would come before 2.4 and 2.010 before 2.9; as numbers 34 is more than 4,
// and 010 is ten. A version that only adds a part, as 3.4.9 does to 3.4, comes later.
TEST(VersionOrder, ComparesNumbersAsNumbers) {
  struct Case {
    const char* earlier;
    const char* later;
  };
  const Case cases[] = {{"GLIBC_2.4", "GLIBC_2.34"},         {"GLIBC_2.2.5", "GLIBC_2.3"},
                        {"GLIBCXX_3.4.9", "GLIBCXX_3.4.29"}, {"GLIBCXX_3.4", "GLIBCXX_3.4.9"},
                        {"CXXABI_1.3", "CXXABI_1.3.9"},      {"CXXABI_1.3.13", "CXXABI_ARM_1.3.3"},
                        {"GLIBC_2.9", "GLIBC_2.010"}};
  for (const Case& each : cases) {
    EXPECT_TRUE(qiraoid::VersionBefore(each.earlier, each.later)) << each.earlier << " < " << each.later;
    EXPECT_FALSE(qiraoid::VersionBefore(each.later, each.earlier)) << each.later << " < " << each.earlier;
  }
  // A version is not before itself, which sorting needs of its comparison.
  EXPECT_FALSE(qiraoid::VersionBefore("GLIBC_2.34", "GLIBC_2.34"));
}

// GLIBC_2.4 goes in twice and comes out once: five versions in, four out.
TEST(VersionOrder, SortsEachOnce) {
  EXPECT_THAT(qiraoid::SortedVersions({"GLIBC_2.34", "GLIBC_2.4", "GLIBC_2.28", "GLIBC_2.4", "GLIBC_2.7"}),
              ElementsAre("GLIBC_2.4", "GLIBC_2.7", "GLIBC_2.28", "GLIBC_2.34"));
}

}  // namespace
