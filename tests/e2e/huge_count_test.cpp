// A program that reads a counted list keeps the values it reads (the search
// trees hold them all before they build the tree). That store must grow with
// the values that arrive, not with the count announced.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/programs.h"
#include "tests/support/show.h"

namespace {

using namespace treetest;

std::vector<const tree::Program*> countedListPrograms() {
  std::vector<const tree::Program*> counted;
  for (const tree::Program* program : allPrograms())
    if (program->form == tree::ListForm::Counted) counted.push_back(program);
  return counted;
}

class HugeCount : public testing::TestWithParam<const tree::Program*> {};

// Room for the values announced (8 GB) could not be had under 256 MiB of
// address space; three values need next to nothing.
TEST_P(HugeCount, CostsNothingUntilTheValuesArrive) {
#ifdef TREE_SANITIZED_BUILD
  GTEST_SKIP() << "the sanitizer runtime reserves far more address space than the limit";
#endif
  const tree::Program& program = *GetParam();
  const std::string name(program.name);
  ProcessOptions options;
  options.input = "2000000000 3 1 2";
  options.addressSpaceLimit = rlim_t{256} << 20;
  const ProcessResult result = runProcess(programPath(name), options);
  ASSERT_EQ(result.signal, 0) << quoted(result.err);
  EXPECT_EQ(result.status, 2) << quoted(result.err);
  EXPECT_EQ(result.err, name + ": expected 2000000000 values, input ended (after 3 values)\n");
  EXPECT_EQ(describeDifference(tree::runInProcess(program, options.input).out, result.out), "");
}

INSTANTIATE_TEST_SUITE_P(CountedListPrograms, HugeCount, testing::ValuesIn(countedListPrograms()), ProgramTestName());

}  // namespace
