// Memory that runs out while standard output and standard error are one
// terminal: "PROGRAM: out of memory" starts a line of its own where the output
// so far left one unfinished, with exactly one newline put before it, and
// follows the output as it is everywhere else. The stand-in `hungry`
// (tests/support/hungry.cpp) writes exactly what each row says through the
// entry point every program has, and then runs out; a real program that runs
// out while it writes shows the same.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/lists.h"
#include "tests/support/process.h"
#include "tests/support/programs.h"
#include "tests/support/show.h"
#include "tests/support/terminal.h"

namespace {

using namespace treetest;

const std::string kHungryLine = "hungry: out of memory\n";

// What `hungry` is told to write: `output`, then, where `flushed`, the
// output handed on and `after` written.
struct Writes {
  std::string output;
  bool flushed = false;
  std::string after;
};

ProcessOptions hungryOptions(const Writes& writes) {
  ProcessOptions options;
  options.environment = {"TREE_HUNGRY_OUTPUT=" + writes.output};
  if (writes.flushed) {
    options.environment.push_back("TREE_HUNGRY_FLUSH=1");
    options.environment.push_back("TREE_HUNGRY_AFTER=" + writes.after);
  }
  return options;
}

// Both on one terminal: the newline comes exactly where the output so far
// ends without one, whether that output is still in the writer's buffer or
// already handed on, and whatever its other bytes are.
TEST(OutOfMemoryOnATerminal, TheLineStartsALineOfItsOwn) {
#ifdef TREE_SANITIZED_BUILD
  GTEST_SKIP() << "the sanitizers' allocator ends the run itself where memory runs out";
#endif
  struct Row {
    std::string what;
    Writes writes;
    std::string shows;
  };
  const std::vector<Row> rows{
      {"nothing written", {"", false, ""}, kHungryLine},
      {"an unfinished line", {"partial", false, ""}, "partial\n" + kHungryLine},
      {"a finished line", {"line\n", false, ""}, "line\n" + kHungryLine},
      {"only blank lines", {"\n\n", false, ""}, "\n\n" + kHungryLine},
      {"a newline first, an unfinished line last", {"\nlast", false, ""}, "\nlast\n" + kHungryLine},
      {"a finished line, then an unfinished one", {"first\nsecond", false, ""}, "first\nsecond\n" + kHungryLine},
      {"an unfinished line handed on", {"partial", true, ""}, "partial\n" + kHungryLine},
      {"a finished line handed on", {"line\n", true, ""}, "line\n" + kHungryLine},
      {"a finished line handed on, an unfinished one after it", {"line\n", true, "tail"}, "line\ntail\n" + kHungryLine},
      {"an unfinished line handed on, finished after it", {"partial", true, " end\n"}, "partial end\n" + kHungryLine},
      // Longer than the writer's buffer, which hands on a part of its own accord.
      {"an unfinished line past the buffer",
       {std::string(100'000, 'x'), false, ""},
       std::string(100'000, 'x') + "\n" + kHungryLine},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Terminal terminal;
    ProcessOptions options = hungryOptions(row.writes);
    options.stdoutFd = terminal.slave;
    options.stderrFd = terminal.slave;
    StartedProcess started = startProcess(TREE_HUNGRY_PROGRAM, options);
    const std::string shown = terminal.shown();
    const ProcessResult ending = finishProcess(started);
    ASSERT_EQ(ending.signal, 0);
    EXPECT_EQ(ending.status, 3);
    EXPECT_EQ(describeDifference(row.shows, shown), "");
  }
}

// Where the two are not one terminal, the output and the line come as they
// are, with no newline between them.
TEST(OutOfMemoryOnATerminal, NoNewlineWhereTheyAreNotOne) {
#ifdef TREE_SANITIZED_BUILD
  GTEST_SKIP() << "the sanitizers' allocator ends the run itself where memory runs out";
#endif
  enum class Where { OutOnTheTerminal, ErrOnTheTerminal, EachOnATerminal };
  for (const Where where : {Where::OutOnTheTerminal, Where::ErrOnTheTerminal, Where::EachOnATerminal}) {
    SCOPED_TRACE(where == Where::OutOnTheTerminal   ? "standard output on the terminal"
                 : where == Where::ErrOnTheTerminal ? "standard error on the terminal"
                                                    : "each on a terminal of its own");
    Terminal terminal;
    Terminal other;
    ProcessOptions options = hungryOptions({"partial", false, ""});
    if (where != Where::ErrOnTheTerminal) options.stdoutFd = terminal.slave;
    if (where == Where::ErrOnTheTerminal) options.stderrFd = terminal.slave;
    if (where == Where::EachOnATerminal) options.stderrFd = other.slave;
    StartedProcess started = startProcess(TREE_HUNGRY_PROGRAM, options);
    const std::string shown = terminal.shown();
    const std::string otherShown = other.shown();
    const ProcessResult ending = finishProcess(started);
    ASSERT_EQ(ending.signal, 0);
    EXPECT_EQ(ending.status, 3);
    const std::string out = where == Where::ErrOnTheTerminal ? ending.out : shown;
    const std::string err = where == Where::OutOnTheTerminal   ? ending.err
                            : where == Where::ErrOnTheTerminal ? shown
                                                               : otherShown;
    EXPECT_EQ(describeDifference("partial", out), "");
    EXPECT_EQ(describeDifference(kHungryLine, err), "");
  }
}

// What a terminal that both outputs share shows after a run that ran out of
// memory: the line, after a prefix of the output and the newline that an
// unfinished prefix needs.
enum class Shown { Wrong, NoOutput, UnfinishedLine, FinishedLine };

Shown classify(const std::string& shown, const std::string& whole, const std::string& line) {
  if (!shown.ends_with(line)) return Shown::Wrong;
  const std::string before = shown.substr(0, shown.size() - line.size());
  if (before.empty()) return Shown::NoOutput;
  if (before.back() != '\n') return Shown::Wrong;
  const std::string unfinished = before.substr(0, before.size() - 1);
  if (!unfinished.empty() && unfinished.back() != '\n' && whole.starts_with(unfinished)) return Shown::UnfinishedLine;
  return whole.starts_with(before) ? Shown::FinishedLine : Shown::Wrong;
}

// digit-avl-stages writes its words, and never a newline, while it reads:
// at every limit of the address space, a page apart, from the least at which
// it starts to where its whole run fits, a run that runs out shows its line
// as the rule says, and some run out after writing.
TEST(OutOfMemoryOnATerminal, ARealProgramThatRunsOutMidLine) {
#ifdef TREE_SANITIZED_BUILD
  GTEST_SKIP() << "the sanitizers reserve far more address space than any limit can allow";
#endif
  constexpr rlim_t kPage = 4096;
  const std::string name = "digit-avl-stages";
  const tree::Program* program = findProgram(name);
  ASSERT_NE(program, nullptr);
  const std::string input = listOf(program->form, scattered(3'000, 1618));
  const std::string whole = tree::runInProcess(*program, input).out;
  const std::string line = name + ": out of memory\n";
  // One run at `limit`: what the terminal showed, and how the run ended.
  const auto at = [&](rlim_t limit, std::string& shown) {
    Terminal terminal;
    ProcessOptions options;
    options.input = input;
    options.addressSpaceLimit = limit;
    options.stdoutFd = terminal.slave;
    options.stderrFd = terminal.slave;
    StartedProcess started = startProcess(programPath(name), options);
    shown = terminal.shown();
    return finishProcess(started);
  };
  // The loader's own failure to map a library: the program has not started.
  const auto started = [&](const ProcessResult& ending, const std::string& shown) {
    return ending.status != 127 || shown.find(line) != std::string::npos;
  };
  std::string shown;
  rlim_t low = 1u << 20;
  rlim_t high = 256u << 20;
  ASSERT_TRUE(started(at(high, shown), shown));
  while (high - low > kPage) {
    const rlim_t middle = (low + high) / 2 / kPage * kPage;
    const ProcessResult ending = at(middle, shown);
    (started(ending, shown) ? high : low) = middle;
  }
  int unfinished = 0;
  bool fitted = false;
  for (rlim_t limit = high; !fitted && limit < high + (64u << 20); limit += kPage) {
    SCOPED_TRACE("address space limit " + std::to_string(limit));
    const ProcessResult ending = at(limit, shown);
    if (!started(ending, shown)) continue;  // where start-up itself varies by a page
    ASSERT_EQ(ending.signal, 0) << treetest::quoted(shown.substr(shown.size() < 200 ? 0 : shown.size() - 200));
    if (ending.status == tree::kExitFailure) {
      const Shown kind = classify(shown, whole, line);
      ASSERT_NE(kind, Shown::Wrong) << "ends "
                                    << treetest::quoted(shown.substr(shown.size() < 80 ? 0 : shown.size() - 80));
      if (kind == Shown::UnfinishedLine) ++unfinished;
      continue;
    }
    ASSERT_EQ(ending.status, 0);
    EXPECT_EQ(describeDifference(whole, shown), "");
    fitted = true;
  }
  EXPECT_TRUE(fitted) << "the run never fitted";
  EXPECT_GT(unfinished, 0) << "no run ran out after writing";
}

}  // namespace
