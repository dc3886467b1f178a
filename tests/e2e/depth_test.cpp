// Every registered program on sorted input under a 64 KiB stack. Sorted input
// makes a plain search tree a chain as long as the input, so any walk or
// descent that recursed with the height of the tree would die here. And every
// program under stacks of 16 and 24 KiB, where what counts is how deep the
// stack goes at all, beside a program that does nothing.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/support/deep.h"
#include "tests/support/lists.h"
#include "tests/support/process.h"
#include "tests/support/programs.h"
#include "tests/support/show.h"

namespace {

using namespace treetest;
using tree::ListForm;

// A million values in the plain builds. A sanitized run is many times slower,
// and looks along the same paths for faults in memory and arithmetic: a tenth
// of the values is still a hundred times deeper than a walk that recursed with
// the height could go in 64 KiB, and refills every buffer many times. The
// arena's and the arrays' large pages, which start later, have their own rows
// under the sanitizers in arena_test.cpp.
#ifdef TREE_SANITIZED_BUILD
constexpr int kLinearSize = 100'000;
#else
constexpr int kLinearSize = 1'000'000;
#endif

int sizeFor(const tree::Program& program) { return program.drawsTree ? kDrawnChain : kLinearSize; }

// 1..count or count..1 as a complete list of `form`.
std::string sortedList(ListForm form, int count, bool ascending) {
  std::vector<std::int32_t> values(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) values[static_cast<std::size_t>(i)] = ascending ? i + 1 : count - i;
  return listOf(form, values);
}

class Depth : public testing::TestWithParam<const tree::Program*> {};

// The usual run, or with --dot the graph, whose size is linear for every
// program: a chain as long as the input is written too.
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
  runSortedUnderASmallStack(program, sizeFor(program), false);
}

TEST_P(Depth, GraphOfSortedInputUnderASmallStack) { runSortedUnderASmallStack(*GetParam(), kLinearSize, true); }

// The record's word on drawing is what sizes the chains above, the manual
// pages' notes and the benchmarks' lists: it must be what the output does. A
// drawn chain grows with the square of its length; everything else about
// as the list does (an AVL tree's drawing by the log of it).
TEST_P(Depth, SortedListsOutputGrowsWithItsSquareWhereTheRecordSaysItDrawsASearchTree) {
  const tree::Program& program = *GetParam();
  const auto size = [&](int count) {
    // One byte more, so that an empty output grows by nothing.
    return static_cast<double>(tree::runInProcess(program, sortedList(program.form, count, true)).out.size() + 1);
  };
  const double growth = size(1'000) / size(500);
  if (tree::drawsSearchTree(program))
    EXPECT_GT(growth, 3.0) << program.name << "'s record says it draws a search tree, whose chain grows with the "
                           << "square of the list";
  else
    EXPECT_LT(growth, 3.0) << program.name << "'s output grows with the square of a sorted list: its record must "
                           << "say .drawsTree, and build a search tree";
}

INSTANTIATE_TEST_SUITE_P(AllPrograms, Depth, testing::ValuesIn(allPrograms()), ProgramTestName());

// Under a stack limit of a few KiB a run lives or dies by how deep its stack
// goes. The kernel puts the strings of the command line and the environment
// at the top of the stack, and the first stack pointer below them by a random
// 0 to 8 KiB (x86-64 takes up to 8191 bytes off and rounds down to 16). The
// loader then goes some 5.5 KiB deeper while it maps the libraries, and each
// first call into a library, wherever it comes, binds the symbol a few KiB
// further down. A run dies exactly when the strings, the offset and the
// deepest point of the loader or the program pass the limit: a program that
// does nothing dies in the loader in a share of runs that its environment
// alone decides, and a program that goes deeper dies in more.
//
// So the rows measure depth without chance. With address-space randomisation
// off the offset is 0, and the one variable of an environment stands in for
// it: the longest variable with which the trivial program still runs is the
// room the loader leaves. A program, with the same strings otherwise, must run
// with a variable kMargin shorter: then it goes at most kMargin deeper, and in
// any environment dies in at most kMargin / 8 KiB more of the runs than the
// trivial program. Under 24 KiB each program must also run past the largest
// offset, so that no run can die. Runs with the randomisation on, in an
// environment of nothing, then hold the programs to that: under either limit,
// not one dies.
constexpr rlim_t kTightStack = rlim_t{16} * 1024;
constexpr rlim_t kSnugStack = rlim_t{24} * 1024;
constexpr long kLargestShift = 8192;
// The loader takes a C++ program 64 bytes deeper than a C program (96 as
// Clang links it), since it maps three more libraries; every program here
// goes no deeper than its loader does, with GCC and with Clang. The margin
// leaves room for other toolchains, and is a 32nd of the random range.
constexpr long kMargin = 256;

// An environment of one variable whose value is `length` bytes.
std::string padding(long length) { return "P=" + std::string(static_cast<std::size_t>(length), 'x'); }

// A run of `path` under `limit`, in an environment of nothing but `pad` bytes
// of padding, if given, which also fixes the layout; randomised otherwise.
ProcessResult runUnder(const std::string& path, const std::string& input, const std::vector<std::string>& arguments,
                       rlim_t limit, std::optional<long> pad) {
  ProcessOptions options;
  options.input = input;
  options.arguments = arguments;
  options.stackLimit = limit;
  options.environmentOnly = true;
  options.fixedLayout = pad.has_value();
  if (pad) options.environment = {padding(*pad)};
  options.timeoutSeconds = 500;
  return runProcess(path, options);
}

// The longest padding with which the trivial program still runs under
// `limit`, its layout fixed: the room its loader leaves. Each run takes a
// millisecond, and a test asks for the same room more than once.
long trivialRoom(rlim_t limit, const std::vector<std::string>& arguments) {
  static std::map<std::pair<rlim_t, std::vector<std::string>>, long> known;
  const auto key = std::make_pair(limit, arguments);
  if (const auto found = known.find(key); found != known.end()) return found->second;
  const auto runs = [&](long pad) {
    const ProcessResult result = runUnder(TREE_TRIVIAL_PROGRAM, "", arguments, limit, pad);
    return result.signal == 0 && result.status == 0;
  };
  long fits = 0;                         // known to run
  auto dies = static_cast<long>(limit);  // known not to: the padding alone would fill the stack
  if (!runs(fits)) return known[key] = -1;
  while (dies - fits > 1) {
    const long middle = fits + (dies - fits) / 2;
    (runs(middle) ? fits : dies) = middle;
  }
  return known[key] = fits;
}

// Empty for a run that ended as `expected` did; otherwise how it ended.
std::string howItEnded(const ProcessResult& result, const tree::RunResult& expected) {
  if (result.signal != 0) return "killed by signal " + std::to_string(result.signal);
  if (result.timedOut) return "timed out";
  if (result.status != expected.status)
    return "status " + std::to_string(result.status) + ": " + treetest::quoted(result.err);
  if (!result.err.empty()) return "standard error " + treetest::quoted(result.err);
  return describeDifference(expected.out, result.out);
}

class SmallStack : public testing::TestWithParam<const tree::Program*> {
 protected:
  void SetUp() override {
#ifdef TREE_SANITIZED_BUILD
    GTEST_SKIP() << "a sanitized build's runtime and frames need far more stack; the rows under 64 KiB cover "
                    "its walks";
#endif
  }
};

// `program` on `input` under each small stack: once with the layout fixed at
// the depth its limit allows, then `randomRuns` times with the layout left to
// chance; each run must end as on a large stack.
void runUnderSmallStacks(const tree::Program& program, const std::string& input, bool dot, int randomRuns) {
  const std::vector<std::string> arguments = dot ? std::vector<std::string>{"--dot"} : std::vector<std::string>{};
  tree::RunResult expected;
  ASSERT_TRUE(onLargeStack([&] { expected = tree::runInProcess(program, input, dot); }))
      << "could not start a thread with a large stack";
  ASSERT_EQ(expected.status, program.normalStatus) << treetest::quoted(expected.err);
  const std::string path = programPath(std::string(program.name));
  for (const rlim_t limit : {kTightStack, kSnugStack}) {
    SCOPED_TRACE(std::to_string(limit / 1024) + " KiB of stack");
    long pad = kLargestShift;
    if (limit == kTightStack) {
      const long room = trivialRoom(limit, arguments);
      ASSERT_GE(room, 0) << "the trivial program cannot run under this stack at all";
      // The kernel copies the path twice, as the program's name and as the
      // first argument, so a longer path takes as much from the padding.
      const auto longer =
          static_cast<long>(path.size()) - static_cast<long>(std::string_view(TREE_TRIVIAL_PROGRAM).size());
      pad = room - 2 * longer - kMargin;
      // Then the random runs below cannot die either.
      ASSERT_GE(pad, kLargestShift) << "the loader alone leaves no room for the largest offset and the margin";
    }
    EXPECT_EQ(howItEnded(runUnder(path, input, arguments, limit, pad), expected), "")
        << "with the layout fixed and " << pad << " bytes of environment";
    int died = 0;
    std::string first;
    for (int run = 0; run < randomRuns; ++run) {
      const std::string ended = howItEnded(runUnder(path, input, arguments, limit, std::nullopt), expected);
      if (!ended.empty() && died++ == 0) first = ended;
    }
    EXPECT_EQ(died, 0) << "of " << randomRuns << " runs with the layout left to chance; the first: " << first;
  }
}

// A list of three to five values, each program's own example: the program
// goes as deep as it ever does on the way in and out, in the loader, in the
// first call to each library function, and when it writes its output.
TEST_P(SmallStack, ShortList) {
  const tree::Program& program = *GetParam();
  for (const bool dot : {false, true}) {
    SCOPED_TRACE(dot ? "with --dot" : "without --dot");
    runUnderSmallStacks(program, std::string(program.example) + "\n", dot, 20);
  }
}

// A million sorted values add the walks over a large tree, whose recursion
// goes as deep as an AVL tree is high, and the paths the builders keep. An
// AVL tree's drawing grows little faster than its list; a search tree drawn
// takes a chain as long as drawings allow.
TEST_P(SmallStack, SortedList) {
  const tree::Program& program = *GetParam();
  const int count = tree::drawsSearchTree(program) ? kDrawnChain : kLinearSize;
  for (const bool ascending : {true, false}) {
    SCOPED_TRACE(ascending ? "ascending values" : "descending values");
    runUnderSmallStacks(program, sortedList(program.form, count, ascending), false, 2);
  }
}

TEST_P(SmallStack, GraphOfSortedList) {
  const tree::Program& program = *GetParam();
  runUnderSmallStacks(program, sortedList(program.form, kLinearSize, true), true, 2);
}

INSTANTIATE_TEST_SUITE_P(AllPrograms, SmallStack, testing::ValuesIn(allPrograms()), ProgramTestName());

}  // namespace
