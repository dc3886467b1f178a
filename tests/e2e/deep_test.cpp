// Trees as high as their input, under a small stack: a program whose walks
// recursed with the height of the tree would die here.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/lists.h"
#include "tests/support/process.h"
#include "tests/support/reference.h"
#include "tests/support/show.h"

namespace {

using namespace treetest;

// 64 KiB: a recursive drawing dies at about 1,000 levels (sooner in a
// sanitized build, whose frames are larger; its runtime starts fine in 16 KiB).
constexpr rlim_t kStack = rlim_t{64} * 1024;
constexpr int kDrawnChain = 4000;

std::vector<std::int32_t> run(int count, bool ascending) {
  std::vector<std::int32_t> values;
  values.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) values.push_back(ascending ? i * 3 - count : count - i * 3);
  return values;
}

ProcessResult runDeep(const std::string& program, const std::vector<std::int32_t>& values) {
  ProcessOptions options;
  options.input = countedInput(values);
  options.stackLimit = kStack;
  return runProcess(programPath(program), options);
}

TEST(DeepTree, PrefixDrawnOnSortedInput) {
  for (const bool ascending : {true, false}) {
    SCOPED_TRACE(ascending ? "ascending" : "descending");
    const std::vector<std::int32_t> values = run(kDrawnChain, ascending);
    auto tree = reference::build(values);
    std::string expected;
    reference::draw(tree.get(), 0, "    ", true, expected);
    std::uint32_t sum = 0;
    reference::prefixSums(tree.get(), sum);
    expected += "\n\n";
    reference::draw(tree.get(), 0, "    ", true, expected);
    reference::release(std::move(tree));

    const ProcessResult result = runDeep("bst-prefix-drawn", values);
    ASSERT_EQ(result.signal, 0) << quoted(result.err);
    EXPECT_EQ(result.status, 0) << quoted(result.err);
    EXPECT_EQ(describeDifference(expected, result.out), "");
  }
}

}  // namespace
