// The rewrite programs on trees as high as their input, under a small stack:
// a program whose walks recursed with the height of the tree would die here.
// Each output is checked against the recursive renderings, which run in this
// process on a thread with a stack large enough for them.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/deep.h"
#include "tests/support/lists.h"
#include "tests/support/process.h"
#include "tests/support/programs.h"
#include "tests/support/reference_rewrite.h"
#include "tests/support/show.h"

namespace {

using namespace treetest;

// The chains of the programs that list their tree: shorter than in the depth
// test, as the renderings recurse and some take time quadratic in the height.
// A sanitized run looks along the same walks for faults in memory and
// arithmetic at a third of the height, still far deeper than a walk that
// recursed with it could go under the small stack.
#ifdef TREE_SANITIZED_BUILD
constexpr int kListedChain = 10000;
#else
constexpr int kListedChain = 30000;
#endif

enum class Shape { Ascending, Descending, AllEqual };

std::vector<std::int32_t> chainValues(int count, Shape shape) {
  std::vector<std::int32_t> values;
  for (int i = 0; i < count; ++i) {
    switch (shape) {
      case Shape::Ascending:
        values.push_back(i * 3 - count);
        break;
      case Shape::Descending:
        values.push_back(count - i * 3);
        break;
      case Shape::AllEqual:
        values.push_back(7);
        break;
    }
  }
  return values;
}

class DeepRewrite : public testing::TestWithParam<reference::Rendering> {};

TEST_P(DeepRewrite, SortedAndEqualInputUnderSmallStack) {
  const reference::Rendering& rendering = GetParam();
  const tree::Program* program = findProgram(rendering.program);
  ASSERT_NE(program, nullptr) << rendering.program;
  const int count = program->drawsTree ? kDrawnChain : kListedChain;
  for (const Shape shape : {Shape::Ascending, Shape::Descending, Shape::AllEqual}) {
    SCOPED_TRACE(shape == Shape::Ascending ? "ascending" : shape == Shape::Descending ? "descending" : "all equal");
    const std::vector<std::int32_t> values = chainValues(count, shape);
    std::string expected;
    ASSERT_TRUE(onLargeStack([&] { expected = rendering.render(values); }))
        << "could not start a thread with a large stack";

    ProcessOptions options;
    options.input = listOf(program->form, values);
    options.stackLimit = kSmallStack;
    const ProcessResult result = runProcess(programPath(std::string(rendering.program)), options);
    ASSERT_EQ(result.signal, 0) << quoted(result.err);
    EXPECT_EQ(result.status, program->normalStatus) << quoted(result.err);
    EXPECT_EQ(describeDifference(expected, result.out), "");
  }
}

INSTANTIATE_TEST_SUITE_P(Programs, DeepRewrite, testing::ValuesIn(reference::kRewriteRenderings), ProgramTestName());

}  // namespace
