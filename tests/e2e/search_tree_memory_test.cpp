// The search-tree programs read the whole list before they build the tree, so
// they hold the values themselves in the meantime. That store must grow with
// the values that arrive, not with the count announced.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/process.h"
#include "tests/support/programs.h"
#include "tests/support/show.h"

namespace {

using namespace treetest;

class HugeCount : public testing::TestWithParam<const char*> {};

// Room for the values announced (8 GB) could not be had under 256 MiB of
// address space; three values need next to nothing.
TEST_P(HugeCount, CostsNothingUntilTheValuesArrive) {
#ifdef TREE_SANITIZED_BUILD
  GTEST_SKIP() << "the sanitizer runtime reserves far more address space than the limit";
#endif
  const std::string name = GetParam();
  const tree::Program* program = findProgram(name);
  ASSERT_NE(program, nullptr) << name;
  ProcessOptions options;
  options.input = "2000000000 3 1 2";
  options.addressSpaceLimit = rlim_t{256} << 20;
  const ProcessResult result = runProcess(programPath(name), options);
  ASSERT_EQ(result.signal, 0) << quoted(result.err);
  EXPECT_EQ(result.status, 2) << quoted(result.err);
  EXPECT_EQ(result.err, name + ": expected 2000000000 values, input ended (after 3 values)\n");
  EXPECT_EQ(describeDifference(tree::runInProcess(*program, options.input).out, result.out), "");
}

INSTANTIATE_TEST_SUITE_P(SearchTreePrograms, HugeCount,
                         testing::Values("bst-prefix-drawn", "bst-prefix-listed", "bst-prefix-preorder",
                                         "bst-smaller-sums", "bst-offset-sums", "bst-shift-drawn"),
                         [](const testing::TestParamInfo<const char*>& param) {
                           std::string text = param.param;
                           for (char& c : text)
                             if (c == '-') c = '_';
                           return text;
                         });

}  // namespace
