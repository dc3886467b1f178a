// The rewrite programs on trees as high as their input, under a small stack:
// a program whose walks recursed with the height of the tree would die here.
// Each output is checked against the recursive renderings, which run in this
// process on a thread with a stack large enough for them.
#include <gtest/gtest.h>
#include <pthread.h>

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/lists.h"
#include "tests/support/process.h"
#include "tests/support/reference_rewrite.h"
#include "tests/support/show.h"

namespace {

using namespace treetest;

// 64 KiB: a recursive walk dies at about 1,000 levels (sooner in a sanitized
// build, whose frames are larger; its runtime starts fine in 16 KiB).
constexpr rlim_t kStack = rlim_t{64} * 1024;
// A chain's drawing grows with the square of its length, so drawn chains are shorter.
constexpr int kDrawnChain = 4000;
constexpr int kListedChain = 30000;

// Runs `work` on a thread with a 512 MiB stack, for the recursive renderings.
void onLargeStack(std::function<void()> work) {
  pthread_attr_t attributes;
  ASSERT_EQ(pthread_attr_init(&attributes), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attributes, std::size_t{512} << 20), 0);
  pthread_t thread;
  auto start = [](void* argument) -> void* {
    (*static_cast<std::function<void()>*>(argument))();
    return nullptr;
  };
  const int created = pthread_create(&thread, &attributes, start, &work);
  pthread_attr_destroy(&attributes);
  ASSERT_EQ(created, 0);
  ASSERT_EQ(pthread_join(thread, nullptr), 0);
}

enum class Shape { Ascending, Descending, AllEqual };

std::vector<std::int32_t> sortedValues(int count, Shape shape) {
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

struct DeepCase {
  const char* program;
  int count;
  std::string (*expected)(const std::vector<std::int32_t>&);
  int status;
};

const DeepCase kDeepCases[] = {
    {"bst-prefix-drawn", kDrawnChain, reference::bstPrefixDrawn, 0},
    {"bst-prefix-listed", kListedChain, reference::bstPrefixListed, 0},
    {"bst-prefix-preorder", kListedChain, reference::bstPrefixPreorder, 0},
    {"bst-smaller-sums", kDrawnChain, reference::bstSmallerSums, 1},
    {"bst-offset-sums", kListedChain, reference::bstOffsetSums, 0},
    {"bst-shift-drawn", kDrawnChain, reference::bstShiftDrawn, 0},
    {"level-fill-tree", kListedChain, reference::levelFillTree, 0},
};

// Names the program when a parameterised case fails.
void PrintTo(const DeepCase& param, std::ostream* os) { *os << param.program; }

class DeepRewrite : public testing::TestWithParam<DeepCase> {};

TEST_P(DeepRewrite, SortedAndEqualInputUnderSmallStack) {
  const DeepCase& deep = GetParam();
  for (const Shape shape : {Shape::Ascending, Shape::Descending, Shape::AllEqual}) {
    SCOPED_TRACE(shape == Shape::Ascending ? "ascending" : shape == Shape::Descending ? "descending" : "all equal");
    const std::vector<std::int32_t> values = sortedValues(deep.count, shape);
    std::string expected;
    onLargeStack([&] { expected = deep.expected(values); });

    ProcessOptions options;
    options.input = countedInput(values);
    options.stackLimit = kStack;
    const ProcessResult result = runProcess(programPath(deep.program), options);
    ASSERT_EQ(result.signal, 0) << quoted(result.err);
    EXPECT_EQ(result.status, deep.status) << quoted(result.err);
    EXPECT_EQ(describeDifference(expected, result.out), "");
  }
}

INSTANTIATE_TEST_SUITE_P(Programs, DeepRewrite, testing::ValuesIn(kDeepCases),
                         [](const testing::TestParamInfo<DeepCase>& param) {
                           std::string name = param.param.program;
                           for (char& c : name)
                             if (c == '-') c = '_';
                           return name;
                         });

// A count of two billion with three values must not make room for two billion
// values up front: under a 256 MiB address space an array sized from the count
// (8 GB) could not be had.
TEST(LevelFillTree, HugeCountCostsNothingUntilValuesArrive) {
#ifdef TREE_SANITIZED_BUILD
  GTEST_SKIP() << "the sanitizer runtime reserves far more address space than the limit";
#endif
  ProcessOptions options;
  options.input = "2000000000 1 2 3";
  options.addressSpaceLimit = rlim_t{256} << 20;
  const ProcessResult result = runProcess(programPath("level-fill-tree"), options);
  ASSERT_EQ(result.signal, 0) << quoted(result.err);
  EXPECT_EQ(result.status, 2) << quoted(result.err);
  EXPECT_EQ(result.out, "napravio ROOTnapravio levi napravio desninapravio2 1 3 ");
  EXPECT_EQ(result.err, "level-fill-tree: expected 2000000000 values, input ended (after 3 values)\n");
}

}  // namespace
