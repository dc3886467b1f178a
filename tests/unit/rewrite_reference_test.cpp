// The rewrite programs, run in-process, against the plain recursive renderings
// of their steps on many random lists. Small value ranges give many repeated
// values, which is where the equal-value rules of the smaller-sum rewrites
// show; the full 32-bit range makes sums and products wrap.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "tests/support/agreement.h"
#include "tests/support/programs.h"
#include "tests/support/reference_rewrite.h"

namespace {

using namespace treetest;

// Lists of 0..maxCount values drawn uniformly from lo..hi.
std::vector<std::vector<std::int32_t>> uniformLists(std::uint32_t seed, int lists, int maxCount, std::int32_t lo,
                                                    std::int32_t hi) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> count(0, maxCount);
  std::uniform_int_distribution<std::int32_t> value(lo, hi);
  std::vector<std::vector<std::int32_t>> result;
  for (int i = 0; i < lists; ++i) {
    std::vector<std::int32_t> values(static_cast<std::size_t>(count(random)));
    for (std::int32_t& v : values) v = value(random);
    result.push_back(std::move(values));
  }
  return result;
}

void expectAgreement(const reference::Rendering& rendering, const std::vector<std::vector<std::int32_t>>& lists) {
  treetest::expectAgreement(rendering.program, rendering.render, lists);
}

class RewriteAgreesWithReference : public testing::TestWithParam<reference::Rendering> {};

TEST_P(RewriteAgreesWithReference, ManyRepeatedValues) {
  expectAgreement(GetParam(), uniformLists(20240601, 2000, 40, -5, 5));
}

TEST_P(RewriteAgreesWithReference, FewDistinctNonNegativeValues) {
  // Only 0..3: prefix sums land on existing values all the time.
  expectAgreement(GetParam(), uniformLists(77, 1000, 30, 0, 3));
}

TEST_P(RewriteAgreesWithReference, FullRangeWraps) {
  expectAgreement(GetParam(), uniformLists(4242, 300, 40, INT32_MIN, INT32_MAX));
}

TEST_P(RewriteAgreesWithReference, FewLargeValuesWrapWhenRepeated) {
  // A handful of large magnitudes and zero, so that large running sums repeat
  // and the equal-value corrections multiply large values.
  std::mt19937 random(9001);
  const std::int32_t pool[] = {0, 0, INT32_MIN, INT32_MAX, 1147483648, -1000000000, 1000000000, 1};
  std::uniform_int_distribution<std::size_t> pick(0, std::size(pool) - 1);
  std::uniform_int_distribution<int> count(0, 30);
  std::vector<std::vector<std::int32_t>> lists;
  for (int i = 0; i < 1000; ++i) {
    std::vector<std::int32_t> values(static_cast<std::size_t>(count(random)));
    for (std::int32_t& v : values) v = pool[pick(random)];
    lists.push_back(std::move(values));
  }
  expectAgreement(GetParam(), lists);
}

// Every program whose record says it builds a search tree or places its
// values by its own rule has its row, with the steps its graph needs; and
// every row is of such a program.
TEST(RewriteReferences, EveryRewriteProgramHasItsRow) {
  for (const tree::Program* program : allPrograms()) {
    const bool ownRule = program->builds == tree::Builds::OwnRule;
    if (program->builds != tree::Builds::SearchTree && !ownRule) continue;
    const reference::Rendering* row = reference::renderingOf(program->name);
    if (row == nullptr) {
      ADD_FAILURE() << program->name
                    << " needs a row in kRewriteRenderings (tests/support/reference_rewrite.h): a plain rendering "
                       "of its whole output, and the steps of its graph";
      continue;
    }
    EXPECT_EQ(row->rewrite != nullptr, program->rewrites)
        << program->name << "'s row has a rewrite exactly where its record rewrites";
    EXPECT_EQ(row->place != nullptr, ownRule)
        << program->name << "'s row has a placement exactly where its record places by its own rule";
  }
  for (const reference::Rendering& row : reference::kRewriteRenderings) {
    const tree::Program* program = findProgram(row.program);
    EXPECT_TRUE(program != nullptr &&
                (program->builds == tree::Builds::SearchTree || program->builds == tree::Builds::OwnRule))
        << "a row for " << row.program << ", which builds no search tree and places no values";
  }
}

INSTANTIATE_TEST_SUITE_P(Programs, RewriteAgreesWithReference, testing::ValuesIn(reference::kRewriteRenderings),
                         ProgramTestName());

}  // namespace
