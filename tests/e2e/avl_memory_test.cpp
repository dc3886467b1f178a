// The AVL programs at the memory limit, as real processes: value-avl-deepest
// keeps a record only per distinct value, so a long list of repeats runs in
// an address space that could not hold a record per value read.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/lists.h"
#include "tests/support/process.h"
#include "tests/support/show.h"
#include "toolkit/run/program.h"
#include "toolkit/tree/node.h"

namespace {

using namespace treetest;

// Room to start and read, not for a record per value of the lists below.
constexpr rlim_t kAddressSpace = 32u << 20;
constexpr std::size_t kRepeats = 4'000'000;
static_assert(kRepeats * sizeof(tree::HeightNode) >= 2 * kAddressSpace, "a record per value must not fit");

ProcessResult deepestUnderTheLimit(const std::vector<std::int32_t>& values) {
  ProcessOptions options;
  options.input = listOf(tree::ListForm::ZeroTerminatedOrBadToken, values);
  options.addressSpaceLimit = kAddressSpace;
  return runProcess(programPath("value-avl-deepest"), options);
}

TEST(DeepestAtTheMemoryLimit, RepeatsCostNoMemory) {
#ifdef TREE_SANITIZED_BUILD
  GTEST_SKIP() << "the sanitizers reserve far more address space than any limit can allow";
#endif
  struct Row {
    std::string name;
    std::vector<std::int32_t> values;
    std::string out;
  };
  std::vector<std::int32_t> few;  // three distinct values, repeated in turn
  few.reserve(kRepeats);
  for (std::size_t i = 0; i < kRepeats; ++i) few.push_back(static_cast<std::int32_t>(i % 3) * 5 - 4);
  const std::vector<Row> rows = {
      {"one value", std::vector<std::int32_t>(kRepeats, 7), "Suma je : 7"},
      {"three values in turn", few, "Suma je : 2"},  // -4, 1, 6: leaves -4 and 6 below 1
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const ProcessResult result = deepestUnderTheLimit(row.values);
    ASSERT_EQ(result.signal, 0) << quoted(result.err);
    EXPECT_EQ(result.status, 0) << quoted(result.err);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(describeDifference(row.out, result.out), "");
  }
}

}  // namespace
