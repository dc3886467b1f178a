// Every registered program in a hostile environment: standard output that
// cannot be written, too little address space, and an input pipe whose writer
// never closes it.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>
#include <cctype>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "tests/support/lists.h"
#include "tests/support/process.h"
#include "tests/support/programs.h"
#include "tests/support/show.h"
#include "toolkit/tree/node.h"

namespace {

using namespace treetest;
using tree::ListForm;

// A program starts in well under 16 MiB of address space; 32 MiB leaves room
// to start and read, but not for a record per value of the large input.
constexpr rlim_t kAddressSpace = 32u << 20;
constexpr int kLargeValues = 4'000'000;
static_assert(kLargeValues * sizeof(tree::Node) >= 2 * kAddressSpace, "the large input must not fit");

class Environment : public testing::TestWithParam<const tree::Program*> {
 protected:
  const tree::Program& program() const { return *GetParam(); }
  std::string name() const { return std::string(program().name); }
  std::string path() const { return programPath(name()); }
};

// Values from the whole range in no order, none of them 0, so that no tree
// degenerates and no list ends early. About half lie below -128, each its own
// key in digit-avl-lastlevel, which has no finger for them: its runs go by
// both ways of inserting.
std::vector<std::int32_t> wholeRange(int count) {
  std::mt19937 random(12345);
  return drawnValues(random, INT32_MIN, INT32_MAX, count);
}

TEST_P(Environment, OutputThatCannotBeWrittenIsAWriteError) {
  const tree::RunResult normal = tree::runInProcess(program(), program().example);
  ASSERT_EQ(normal.status, program().normalStatus) << treetest::quoted(normal.err);
  ASSERT_FALSE(normal.out.empty()) << "the example " << treetest::quoted(program().example) << " prints nothing";
  for (const StdoutKind kind : {StdoutKind::DevFull, StdoutKind::Closed}) {
    SCOPED_TRACE(kind == StdoutKind::DevFull ? "standard output on /dev/full" : "standard output closed");
    ProcessOptions options;
    options.input = program().example;
    options.stdoutKind = kind;
    const ProcessResult result = runProcess(path(), options);
    ASSERT_EQ(result.signal, 0) << "killed by signal; standard error: " << treetest::quoted(result.err);
    EXPECT_EQ(result.status, tree::kExitFailure) << treetest::quoted(result.err);
    EXPECT_TRUE(isOneDiagnosticLine(result.err, name())) << treetest::quoted(result.err);
    EXPECT_EQ(result.err.rfind(name() + ": write error: ", 0), 0u) << treetest::quoted(result.err);
  }
}

// A run that keeps a record per value must fail with the one message; a run
// that keeps nothing per value may finish, and must then be a normal run.
TEST_P(Environment, RunningOutOfAddressSpaceIsReported) {
#ifdef TREE_SANITIZED_BUILD
  GTEST_SKIP() << "the sanitizers reserve far more address space than any limit can allow";
#endif
  ProcessOptions options;
  options.input = listOf(program().form, wholeRange(kLargeValues));
  options.addressSpaceLimit = kAddressSpace;
  const ProcessResult result = runProcess(path(), options);
  ASSERT_EQ(result.signal, 0) << "killed by signal; standard error: " << treetest::quoted(result.err);
  ASSERT_FALSE(result.timedOut);
  if (result.status == tree::kExitFailure) {
    EXPECT_EQ(result.err, name() + ": out of memory\n");
    return;
  }
  EXPECT_EQ(result.status, program().normalStatus) << treetest::quoted(result.err);
  EXPECT_EQ(result.err, "");
  const tree::RunResult unlimited = tree::runInProcess(program(), options.input);
  EXPECT_EQ(describeDifference(unlimited.out, result.out), "");
}

// The loader's own failure when it cannot map a library: the program has not started.
bool loaderFailed(const ProcessResult& result, const std::string& name) {
  return result.status == 127 && result.err.rfind(name + ": ", 0) != 0;
}

// Every limit from the least at which the program starts up to one where the
// whole run fits, the first buffers, the exception that reports the failure and
// the --help text included: each run ends with the complete output or with
// "PROGRAM: out of memory", status 3 and a prefix of the output; never a signal.
TEST_P(Environment, EveryAddressSpaceLimitEndsInOutputOrOutOfMemory) {
#ifdef TREE_SANITIZED_BUILD
  GTEST_SKIP() << "the sanitizers reserve far more address space than any limit can allow";
#endif
  constexpr rlim_t kStep = 64 << 10;
  constexpr rlim_t kHighest = 256u << 20;
  struct Run {
    std::string what;
    std::vector<std::string> arguments;
    std::string input;
    tree::RunResult expected;
  };
  const std::string values = listOf(program().form, wholeRange(30'000));
  const std::vector<Run> runs{
      {"--help", {"--help"}, "", {tree::usage(program()), "", 0}},
      {"a list of 30000 values", {}, values, tree::runInProcess(program(), values)},
      {"the graph of 30000 values", {"--dot"}, values, tree::runInProcess(program(), values, true)},
  };
  for (const Run& run : runs) {
    SCOPED_TRACE(run.what);
    // A file shared with the test, so that the offset each run leaves shows.
    const int input = ::memfd_create("input", MFD_CLOEXEC);
    ASSERT_EQ(::write(input, run.input.data(), run.input.size()), static_cast<ssize_t>(run.input.size()));
    ProcessOptions options;
    options.arguments = run.arguments;
    options.stdinFd = input;
    rlim_t limit = 2u << 20;
    bool started = false;
    for (; limit <= kHighest; limit += kStep) {
      SCOPED_TRACE("address space limit " + std::to_string(limit));
      options.addressSpaceLimit = limit;
      ::lseek(input, 0, SEEK_SET);
      const ProcessResult result = runProcess(path(), options);
      ASSERT_FALSE(result.timedOut);
      if (!started && loaderFailed(result, name())) continue;
      started = true;
      ASSERT_EQ(result.signal, 0) << "killed by signal; standard error: " << treetest::quoted(result.err);
      if (result.status == tree::kExitFailure) {
        EXPECT_EQ(result.err, name() + ": out of memory\n");
        EXPECT_EQ(run.expected.out.compare(0, result.out.size(), result.out), 0)
            << "not a prefix of the output: " << describeDifference(run.expected.out, result.out);
        // Nothing read, or everything up to the end of the last number read.
        const auto offset = static_cast<std::size_t>(::lseek(input, 0, SEEK_CUR));
        EXPECT_TRUE(offset == 0 || (std::isdigit(static_cast<unsigned char>(run.input[offset - 1])) != 0 &&
                                    std::isspace(static_cast<unsigned char>(run.input[offset])) != 0))
            << "offset " << offset << " is not just after a number";
        continue;
      }
      EXPECT_EQ(result.status, run.expected.status) << treetest::quoted(result.err);
      EXPECT_EQ(result.err, run.expected.err);
      EXPECT_EQ(describeDifference(run.expected.out, result.out), "");
      break;
    }
    ::close(input);
    EXPECT_TRUE(started);
    EXPECT_LE(limit, kHighest) << "the run never fitted";
  }
}

// The writer keeps the pipe open, so one read too many would wait forever:
// the run is stopped when it sleeps in that read.
TEST_P(Environment, InputHeldOpenAfterTheListDoesNotStallTheRun) {
  const bool counted = program().form == ListForm::Counted;
  std::vector<std::string> inputs{
      std::string(program().example) + "\n",
      counted ? "2 5 7 9 " : "5 7 0 9 ",  // more numbers wait after the list
      counted ? "3 5 x " : "5 x ",        // a word ends the list
      "0 ",                               // an empty list of either form
      // A word longer than its quote, with nothing after it: 25 bytes of it
      // settle the quote.
      counted ? "3 5 abcdefghijklmnopqrstuvwxyz" : "5 abcdefghijklmnopqrstuvwxyz",
  };
  // A word that ends the list quietly is not quoted, so it is not read on.
  if (program().form == ListForm::ZeroTerminatedOrBadToken) inputs.emplace_back("5 x");
  for (const std::string& input : inputs) {
    SCOPED_TRACE("input " + treetest::quoted(input));
    ProcessOptions options;
    options.input = input;
    options.holdInputOpen = true;
    const ProcessResult result = runProcess(path(), options);
    ASSERT_FALSE(result.waitedForInput) << "the program waited for more input";
    ASSERT_FALSE(result.timedOut);
    ASSERT_EQ(result.signal, 0) << treetest::quoted(result.err);
    const tree::RunResult expected = tree::runInProcess(program(), input);
    EXPECT_EQ(describeDifference(expected.out, result.out), "");
    EXPECT_EQ(result.status, expected.status);
    EXPECT_EQ(result.err, expected.err);
  }
}

INSTANTIATE_TEST_SUITE_P(AllPrograms, Environment, testing::ValuesIn(allPrograms()), ProgramTestName());

}  // namespace
