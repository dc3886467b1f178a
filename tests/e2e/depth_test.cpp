// Every registered program on sorted input under a 64 KiB stack. Sorted input
// makes a plain search tree a chain as long as the input, so any walk or
// descent that recursed with the height of the tree would die here.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/deep.h"
#include "tests/support/lists.h"
#include "tests/support/process.h"
#include "tests/support/programs.h"
#include "tests/support/show.h"

namespace {

using namespace treetest;
using tree::ListForm;

constexpr int kLinearSize = 1'000'000;

int sizeFor(std::string_view name) { return drawsItsTree(name) ? kDrawnChain : kLinearSize; }

// 1..count or count..1 as a complete list of `form`.
std::string sortedList(ListForm form, int count, bool ascending) {
  std::vector<std::int32_t> values(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) values[static_cast<std::size_t>(i)] = ascending ? i + 1 : count - i;
  return listOf(form, values);
}

class Depth : public testing::TestWithParam<const tree::Program*> {};

// The usual run, or with --dot the graph, whose size is linear for every
// program: a chain of a million records is written too.
void runSortedUnderASmallStack(const tree::Program& program, int count, bool dot) {
  for (const bool ascending : {true, false}) {
    SCOPED_TRACE(std::to_string(count) + (ascending ? " ascending values" : " descending values"));
    ProcessOptions options;
    options.input = sortedList(program.form, count, ascending);
    options.stackLimit = kSmallStack;
    options.timeoutSeconds = 500;
    if (dot) options.arguments = {"--dot"};
    tree::RunResult expected;
    ASSERT_TRUE(onLargeStack([&] { expected = tree::runInProcess(program, options.input, dot); }))
        << "could not start a thread with a large stack";
    ASSERT_EQ(expected.status, program.normalStatus) << treetest::quoted(expected.err);
    const ProcessResult result = runProcess(programPath(std::string(program.name)), options);
    ASSERT_EQ(result.signal, 0) << "killed by signal " << result.signal
                                << "; standard error: " << treetest::quoted(result.err);
    ASSERT_FALSE(result.timedOut);
    EXPECT_EQ(result.status, program.normalStatus) << treetest::quoted(result.err);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(describeDifference(expected.out, result.out), "");
  }
}

TEST_P(Depth, SortedInputUnderASmallStack) {
  const tree::Program& program = *GetParam();
  runSortedUnderASmallStack(program, sizeFor(program.name), false);
}

TEST_P(Depth, GraphOfSortedInputUnderASmallStack) { runSortedUnderASmallStack(*GetParam(), kLinearSize, true); }

INSTANTIATE_TEST_SUITE_P(AllPrograms, Depth, testing::ValuesIn(allPrograms()), ProgramTestName());

}  // namespace
