// Every registered program on sorted input under a 64 KiB stack. Sorted input
// makes a plain search tree a chain as long as the input, so any walk or
// descent that recursed with the height of the tree would die here.
#include <gtest/gtest.h>

#include <pthread.h>
#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "tests/support/lists.h"
#include "tests/support/process.h"
#include "tests/support/programs.h"
#include "tests/support/show.h"

namespace {

using namespace treetest;
using tree::ListForm;

constexpr rlim_t kStack = rlim_t{64} * 1024;
constexpr int kLinearSize = 1'000'000;

// A drawing of a chain grows with the square of its length, so these stop at
// a size whose drawing is still a few tens of megabytes.
constexpr int kDrawingSize = 4'000;
constexpr std::array<std::string_view, 5> kDrawingPrograms{"bst-prefix-drawn", "bst-smaller-sums", "bst-shift-drawn",
                                                           "digit-avl-drawn", "value-avl-traced"};

template <std::size_t N>
bool listed(const std::array<std::string_view, N>& names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

int sizeFor(std::string_view name) {
  if (listed(kDrawingPrograms, name)) return kDrawingSize;
  return kLinearSize;
}

// 1..count or count..1 as a complete list of `form`.
std::string sortedList(ListForm form, int count, bool ascending) {
  std::vector<std::int32_t> values(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) values[static_cast<std::size_t>(i)] = ascending ? i + 1 : count - i;
  return listOf(form, values);
}

struct InProcessJob {
  const tree::Program* program;
  const std::string* input;
  bool dot;
  tree::RunResult result;
};

// The in-process run on a thread with a stack far larger than the test's
// own, so that a program that recurses with the height fails below as a
// process instead of taking the whole test binary down here.
tree::RunResult runInProcessOnLargeStack(const tree::Program& program, const std::string& input, bool dot) {
  InProcessJob job{&program, &input, dot, {}};
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, std::size_t{1} << 30);
  pthread_t thread;
  const int started = pthread_create(
      &thread, &attributes,
      [](void* arg) -> void* {
        auto* j = static_cast<InProcessJob*>(arg);
        j->result = tree::runInProcess(*j->program, *j->input, j->dot);
        return nullptr;
      },
      &job);
  pthread_attr_destroy(&attributes);
  if (started != 0) {
    ADD_FAILURE() << "could not start a thread with a large stack";
    return {};
  }
  pthread_join(thread, nullptr);
  return job.result;
}

class Depth : public testing::TestWithParam<const tree::Program*> {};

// The usual run, or with --dot the graph, whose size is linear for every
// program: a chain of a million records is written too.
void runSortedUnderASmallStack(const tree::Program& program, int count, bool dot) {
  for (const bool ascending : {true, false}) {
    SCOPED_TRACE(std::to_string(count) + (ascending ? " ascending values" : " descending values"));
    ProcessOptions options;
    options.input = sortedList(program.form, count, ascending);
    options.stackLimit = kStack;
    options.timeoutSeconds = 500;
    if (dot) options.arguments = {"--dot"};
    const tree::RunResult expected = runInProcessOnLargeStack(program, options.input, dot);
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

std::string testName(const testing::TestParamInfo<const tree::Program*>& info) {
  std::string text(info.param->name);
  for (char& c : text)
    if (c == '-') c = '_';
  return text;
}

INSTANTIATE_TEST_SUITE_P(AllPrograms, Depth, testing::ValuesIn(allPrograms()), testName);

}  // namespace
