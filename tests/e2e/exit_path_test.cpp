// The ways a run ends that the program does not choose, on the descriptors
// where they arise: death by SIGPIPE or SIGXFSZ on a seekable input, a
// standard error that is non-blocking and full, a terminal that shows both
// outputs, and memory that runs out under malloc tunables that hand freed
// memory straight back to the kernel.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/lists.h"
#include "tests/support/process.h"
#include "tests/support/programs.h"
#include "tests/support/show.h"
#include "tests/support/terminal.h"
#include "toolkit/run/program.h"

namespace {

using namespace treetest;
using Values = std::vector<std::int32_t>;

int memoryFile(const std::string& text = "") {
  const int fd = ::memfd_create("exit-path", MFD_CLOEXEC);
  EXPECT_GE(fd, 0);
  EXPECT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  ::lseek(fd, 0, SEEK_SET);
  return fd;
}

// Whether `offset` into `text` is 0 or falls just after a number: where a run
// that stopped between two values leaves a seekable input.
bool justAfterANumber(const std::string& text, std::size_t offset) {
  return offset == 0 || (offset < text.size() && std::isdigit(static_cast<unsigned char>(text[offset - 1])) != 0 &&
                         std::isspace(static_cast<unsigned char>(text[offset])) != 0);
}

// The reader of standard output gone before the run starts, or a file-size
// limit of 0 on the file that standard output is: the first write fails. With
// the signal at its default the program dies of it, as any filter does, but
// only after moving a seekable input back to where its list stopped; ignored
// or blocked, the write error is reported with status 3.
TEST(SignalDeath, GivesBackTheUnreadInputFirst) {
  struct Cause {
    int signal;
    std::string reason;
  };
  const std::vector<Cause> causes{{SIGPIPE, "Broken pipe"}, {SIGXFSZ, "File too large"}};
  for (const tree::Program* program : allPrograms()) {
    const std::string name(program->name);
    SCOPED_TRACE(name);
    // Longer than the reader's buffer, and than the writer's for the programs
    // that write while they read, so that both stop inside the list.
    std::string list = listOf(program->form, scattered(40'000, 1618));
    list.pop_back();
    const std::string input = list + "\nREST\n";
    for (const Cause& cause : causes) {
      SCOPED_TRACE(cause.reason);
      long stoppedAt = -1;
      for (const Disposition disposition : {Disposition::Ignored, Disposition::Default, Disposition::Blocked}) {
        SCOPED_TRACE(disposition == Disposition::Default
                         ? "at its default"
                         : (disposition == Disposition::Ignored ? "ignored" : "blocked"));
        const int in = memoryFile(input);
        int pipeFds[2] = {-1, -1};
        ASSERT_EQ(::pipe2(pipeFds, O_CLOEXEC), 0);
        ProcessOptions options;
        options.stdinFd = in;
        if (cause.signal == SIGPIPE) {
          ::close(pipeFds[0]);
          pipeFds[0] = -1;
          options.stdoutFd = pipeFds[1];
          options.sigpipe = disposition;
        } else {
          // Standard error a pipe, which no file-size limit applies to.
          options.stderrFd = pipeFds[1];
          options.fileSizeLimit = 0;
          options.sigxfsz = disposition;
        }
        StartedProcess started = startProcess(programPath(name), options);
        ::close(pipeFds[1]);
        const std::string err = pipeFds[0] >= 0 ? readToEnd(pipeFds[0]) : "";
        ProcessResult ending = finishProcess(started);
        if (pipeFds[0] >= 0) {
          ::close(pipeFds[0]);
          ending.err = err;
        }
        const long offset = ::lseek(in, 0, SEEK_CUR);
        ::close(in);
        if (disposition == Disposition::Default) {
          EXPECT_EQ(ending.signal, cause.signal) << "status " << ending.status << ", " << treetest::quoted(ending.err);
          EXPECT_EQ(ending.err, "");
        } else {
          EXPECT_EQ(ending.signal, 0);
          EXPECT_EQ(ending.status, tree::kExitFailure);
          EXPECT_EQ(ending.err, name + ": write error: " + cause.reason + "\n");
        }
        // The same place whatever the signal does; for a program that writes
        // only after its list, the list's end.
        if (stoppedAt < 0) stoppedAt = offset;
        EXPECT_EQ(offset, stoppedAt);
        EXPECT_LE(offset, static_cast<long>(list.size()));
        EXPECT_TRUE(justAfterANumber(input, static_cast<std::size_t>(offset))) << "offset " << offset;
        if (!program->writesWhileReading) {
          EXPECT_EQ(offset, static_cast<long>(list.size()));
        }
      }
    }
  }
}

// A pipe whose write end is non-blocking, filled until a write would block;
// returns how many bytes it holds, each a '#'.
std::size_t fullNonBlockingPipe(int fds[2]) {
  EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
  EXPECT_EQ(::fcntl(fds[1], F_SETFL, O_NONBLOCK), 0);
  const std::string block(4096, '#');
  std::size_t filled = 0;
  for (ssize_t put = 0; (put = ::write(fds[1], block.data(), block.size())) > 0;)
    filled += static_cast<std::size_t>(put);
  EXPECT_EQ(errno, EAGAIN);
  EXPECT_GT(filled, 0u);
  return filled;
}

// Standard error a pipe left non-blocking and full when the diagnostic comes:
// the program waits for room as it does on standard output. The test reads
// standard error only once standard output is closed, which the program does
// just before it writes the line, and the first page of the fill a byte at a
// time: a pipe has room for a write only once a whole page has been read, so
// a program that does not wait would find it full.
TEST(NonBlockingStandardError, FullPipeGetsTheWholeLine) {
  int err[2] = {-1, -1};
  int out[2] = {-1, -1};
  const std::size_t filled = fullNonBlockingPipe(err);
  ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
  ProcessOptions options;
  options.stdinFd = memoryFile("3 1 2");
  options.stdoutFd = out[1];
  options.stderrFd = err[1];
  StartedProcess started = startProcess(programPath("bst-prefix-listed"), options);
  ::close(out[1]);
  ::close(err[1]);
  const std::string printed = readToEnd(out[0]);
  std::string diagnostic;
  for (char byte = 0; diagnostic.size() < 4096 && ::read(err[0], &byte, 1) == 1;) diagnostic += byte;
  diagnostic += readToEnd(err[0]);
  const ProcessResult ending = finishProcess(started);
  ::close(out[0]);
  ::close(err[0]);
  ::close(options.stdinFd);

  const tree::Program* program = findProgram("bst-prefix-listed");
  ASSERT_NE(program, nullptr);
  ASSERT_EQ(ending.signal, 0);
  EXPECT_EQ(ending.status, tree::kExitMalformedInput);
  EXPECT_EQ(printed, tree::runInProcess(*program, "2 1 2").out);
  ASSERT_GE(diagnostic.size(), filled);
  EXPECT_EQ(diagnostic.substr(0, filled), std::string(filled, '#'));
  EXPECT_EQ(treetest::quoted(diagnostic.substr(filled)),
            treetest::quoted("bst-prefix-listed: expected 3 values, input ended" + afterValues(2)));
}

// A line several times the pipe's size, the refusal of an argument of
// non-printable bytes, arrives whole through a non-blocking pipe that was
// full when the program started: one write could take at most a pipe's worth.
TEST(NonBlockingStandardError, LongLineArrivesWhole) {
  const tree::Program* program = findProgram("value-avl-deepest");
  ASSERT_NE(program, nullptr);
  const std::string argument(100'000, '\x01');
  const std::string expected = tree::refusal(*program, argument);
  ASSERT_GT(expected.size(), std::size_t{400'000});
  int err[2] = {-1, -1};
  const std::size_t filled = fullNonBlockingPipe(err);
  ProcessOptions options;
  options.arguments = {argument};
  options.stdinFd = memoryFile("1 0");
  options.stderrFd = err[1];
  StartedProcess started = startProcess(programPath("value-avl-deepest"), options);
  ::close(err[1]);
  const std::string diagnostic = readToEnd(err[0]);
  const ProcessResult ending = finishProcess(started);
  ::close(err[0]);
  ::close(options.stdinFd);
  ASSERT_EQ(ending.signal, 0);
  EXPECT_EQ(ending.status, tree::kExitMalformedInput);
  EXPECT_EQ(ending.out, "");
  ASSERT_GE(diagnostic.size(), filled);
  EXPECT_EQ(diagnostic.size(), filled + expected.size());
  EXPECT_EQ(describeDifference(std::string(filled, '#') + expected, diagnostic), "");
}

// Where standard output and standard error are one terminal, a diagnostic
// that would follow an unfinished line of output starts a line of its own.
// Nowhere else does it change, and standard output never does.
TEST(DiagnosticOnATerminal, StartsItsOwnLineAfterAnUnfinishedOne) {
  const std::string deepest = "value-avl-deepest: input ended before the terminating 0" + afterValues(5);
  const std::string preorder = "bst-prefix-preorder: expected 3 values, input ended" + afterValues(2);
  const std::string refused = tree::refusal(*findProgram("value-avl-deepest"), "x");
  struct Row {
    std::string what;
    std::string program;
    std::vector<std::string> arguments;
    std::string input;
    bool outToTerminal;
    bool errToTerminal;
    bool errToAnotherTerminal;
    std::string terminalShows;
  };
  const std::vector<Row> rows{
      {"both on the terminal, unfinished line",
       "value-avl-deepest",
       {},
       "1 2 3 4 5",
       true,
       true,
       false,
       "Suma je : 8\n" + deepest},
      {"both on the terminal, finished line",
       "bst-prefix-preorder",
       {},
       "3 1 2",
       true,
       true,
       false,
       tree::runInProcess(*findProgram("bst-prefix-preorder"), "2 1 2").out + preorder},
      {"both on the terminal, nothing written", "value-avl-deepest", {"x"}, "", true, true, false, refused},
      {"only standard output on the terminal", "value-avl-deepest", {}, "1 2 3 4 5", true, false, false, "Suma je : 8"},
      {"only standard error on the terminal", "value-avl-deepest", {}, "1 2 3 4 5", false, true, false, deepest},
      {"each on a terminal of its own", "value-avl-deepest", {}, "1 2 3 4 5", true, false, true, "Suma je : 8"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Terminal terminal;
    Terminal other;
    ProcessOptions options;
    options.arguments = row.arguments;
    options.stdinFd = memoryFile(row.input);
    if (row.outToTerminal) options.stdoutFd = terminal.slave;
    if (row.errToTerminal) options.stderrFd = terminal.slave;
    if (row.errToAnotherTerminal) options.stderrFd = other.slave;
    StartedProcess started = startProcess(programPath(row.program), options);
    const std::string shown = terminal.shown();
    const std::string otherShown = other.shown();
    const ProcessResult ending = finishProcess(started);
    ::close(options.stdinFd);
    ASSERT_EQ(ending.signal, 0);
    EXPECT_EQ(ending.status, tree::kExitMalformedInput);
    EXPECT_EQ(treetest::quoted(shown), treetest::quoted(row.terminalShows));
    if (!row.outToTerminal) {
      EXPECT_EQ(treetest::quoted(ending.out), treetest::quoted("Suma je : 8"));
    }
    if (!row.errToTerminal && !row.errToAnotherTerminal) {
      EXPECT_EQ(treetest::quoted(ending.err), treetest::quoted(deepest));
    }
    if (row.errToAnotherTerminal) {
      EXPECT_EQ(treetest::quoted(otherShown), treetest::quoted(deepest));
    }
  }
}

// The loader's own failure when it cannot map a library: the program has not started.
bool loaderFailed(const ProcessResult& ending, const std::string& name) {
  return ending.status == 127 && ending.err.rfind(name + ": ", 0) != 0;
}

// Every limit of the address space, a page apart, from the least at which the
// program starts to where the whole run fits, with malloc as it comes and told
// to map every block of a page or more on its own, so that freed memory goes
// back to the kernel at once: each run ends with the whole output, or with a
// prefix of it and "PROGRAM: out of memory", status 3 and the input given
// back; never a signal.
TEST(OutOfMemory, IsReportedAtEveryLimitWhateverTheTunables) {
#ifdef TREE_SANITIZED_BUILD
  GTEST_SKIP() << "the sanitizers reserve far more address space than any limit can allow";
#endif
  constexpr rlim_t kPage = 4096;
  struct Run {
    std::string program;
    std::vector<std::string> arguments;
    std::string input;
  };
  const tree::Program* stages = findProgram("digit-avl-stages");
  ASSERT_NE(stages, nullptr);
  std::string counting;  // 1 2 ... 3000, then what the next command reads
  for (int i = 1; i <= 3000; ++i) counting += std::to_string(i) + " ";
  counting += "0\nTAIL\n";
  // Every other value a repeat: value-avl-deepest's repeat filter is built
  // and grown while memory runs out.
  std::string halfRepeats;
  for (int i = 1; i <= 12000; ++i) halfRepeats += std::to_string(i) + " " + std::to_string(i / 2 + 1) + " ";
  halfRepeats += "0\nTAIL\n";
  const std::vector<Run> runs{
      {"value-avl-deepest", {"--version"}, ""},
      {"value-avl-deepest", {"--help"}, ""},
      {"value-avl-deepest", {}, "1 0"},
      // Batches under way when memory runs out.
      {"value-avl-deepest", {}, counting},
      {"value-avl-deepest", {}, halfRepeats},
      {"value-avl-traced", {}, counting},
      // Output past the writer's buffer while the list is read.
      {"digit-avl-stages", {}, listOf(stages->form, scattered(2'000, 1618))},
  };
  const std::vector<std::string> tunables{"", "MALLOC_MMAP_THRESHOLD_=4096",
                                          "GLIBC_TUNABLES=glibc.malloc.mmap_threshold=4096"};
  for (const std::string& tunable : tunables) {
    for (const Run& each : runs) {
      SCOPED_TRACE((tunable.empty() ? "no tunable" : tunable) + ": " + each.program +
                   (each.arguments.empty() ? "" : " " + each.arguments[0]));
      const tree::Program* program = findProgram(each.program);
      ASSERT_NE(program, nullptr);
      const std::string whole = each.arguments.empty()          ? tree::runInProcess(*program, each.input).out
                                : each.arguments[0] == "--help" ? tree::usage(*program)
                                                                : tree::versionLine(*program);
      const int in = memoryFile(each.input);
      ProcessOptions options;
      options.arguments = each.arguments;
      options.stdinFd = in;
      if (!tunable.empty()) options.environment = {tunable};
      const auto at = [&](rlim_t limit) {
        options.addressSpaceLimit = limit;
        ::lseek(in, 0, SEEK_SET);
        return runProcess(programPath(each.program), options);
      };
      // The least limit at which the program starts, found by halving.
      rlim_t low = 1u << 20;
      rlim_t high = 256u << 20;
      ASSERT_FALSE(loaderFailed(at(high), each.program));
      while (high - low > kPage) {
        const rlim_t middle = (low + high) / 2 / kPage * kPage;
        (loaderFailed(at(middle), each.program) ? low : high) = middle;
      }
      int outOfMemory = 0;
      bool fitted = false;
      for (rlim_t limit = high; !fitted && limit < high + (64u << 20); limit += kPage) {
        SCOPED_TRACE("address space limit " + std::to_string(limit));
        const ProcessResult ending = at(limit);
        if (loaderFailed(ending, each.program)) continue;  // where start-up itself varies by a page
        ASSERT_EQ(ending.signal, 0) << "killed by signal; standard error: " << treetest::quoted(ending.err);
        if (ending.status == tree::kExitFailure) {
          ++outOfMemory;
          ASSERT_EQ(ending.err, each.program + ": out of memory\n");
          ASSERT_EQ(whole.compare(0, ending.out.size(), ending.out), 0)
              << "not a prefix of the output: " << describeDifference(whole, ending.out);
          const auto offset = static_cast<std::size_t>(::lseek(in, 0, SEEK_CUR));
          ASSERT_TRUE(justAfterANumber(each.input, offset)) << "offset " << offset;
          continue;
        }
        ASSERT_EQ(ending.status, 0) << treetest::quoted(ending.err);
        EXPECT_EQ(ending.err, "");
        EXPECT_EQ(describeDifference(whole, ending.out), "");
        fitted = true;
      }
      ::close(in);
      EXPECT_TRUE(fitted) << "the run never fitted";
      EXPECT_GT(outOfMemory, 0) << "no limit between start-up and the whole run";
    }
  }
}

// A list in a program's form, written out with the place where each value
// ends, and text after it that is not part of it.
struct PlacedList {
  std::string text;
  std::size_t start = 0;           // just after the count; 0 for a list ended by its 0
  std::vector<std::size_t> after;  // just after each value, in list order
  std::size_t end = 0;             // just after the list as written: its 0, or its last value
};

// The first `take` of `values` in `form`, ended by its 0 where `terminated`,
// then `rest`. A counted list keeps the count of all the values, so a list
// cut short ends early at `rest`.
PlacedList placedList(tree::ListForm form, const Values& values, std::size_t take, bool terminated,
                      const std::string& rest) {
  PlacedList list;
  const bool counted = form == tree::ListForm::Counted;
  if (counted) list.text = std::to_string(values.size());
  list.start = list.text.size();
  for (std::size_t i = 0; i < take; ++i) {
    if (!list.text.empty()) list.text += ' ';
    list.text += std::to_string(values[i]);
    list.after.push_back(list.text.size());
  }
  if (terminated && !counted) list.text += list.text.empty() ? "0" : " 0";
  list.end = list.text.size();
  list.text += rest;
  return list;
}

// How a run on a shared file ended, and where it left the file.
struct SharedEnding {
  ProcessResult result;
  std::size_t offset = 0;
};

class OutOfMemoryWhileReading : public testing::TestWithParam<const tree::Program*> {};

// Memory that runs out while a long list is read, at every limit of the heap
// and private mappings a page apart from the least at which the program
// starts to where the whole run fits. The list is thousands of values long, past the reader's
// buffer, so that batches and their descents are under way when memory runs out.
// Reading value by value stops just after the value that did not fit, and
// that is where the file must be left for the command that reads it next: a
// value the run took but did not use is lost to it. That place is checked
// against the program itself, under the same limit: the values before it fit,
// and the list cut right after it ends the same way, with the same output.
TEST_P(OutOfMemoryWhileReading, LeavesTheInputJustAfterTheValueThatDidNotFit) {
#ifdef TREE_SANITIZED_BUILD
  GTEST_SKIP() << "the sanitizers map far more memory than any limit can allow";
#endif
  constexpr rlim_t kPage = 4096;
  const tree::Program& program = *GetParam();
  const std::string name(program.name);
  Values values = scattered(10'000, 2718);
  // Negative values too, which some digit-sum programs descend for in groups.
  for (std::size_t i = 0; i < values.size(); i += 3) values[i] = -values[i];
  const PlacedList whole = placedList(program.form, values, values.size(), true, "\nTAIL\n");
  const tree::RunResult expected = tree::runInProcess(program, whole.text);
  ASSERT_EQ(expected.status, program.normalStatus) << treetest::quoted(expected.err);

  // The heap grown by no more than each block needs, and as well every block
  // of a page or more mapped on its own.
  const std::vector<std::vector<std::string>> mallocs{{"MALLOC_TOP_PAD_=0"},
                                                      {"MALLOC_TOP_PAD_=0", "MALLOC_MMAP_THRESHOLD_=4096"}};
  for (const std::vector<std::string>& environment : mallocs) {
    SCOPED_TRACE(environment.back());
    ProcessOptions options;
    options.environment = environment;
    const auto at = [&](const std::string& text, rlim_t limit) {
      const int in = memoryFile(text);
      options.stdinFd = in;
      options.dataLimit = limit;
      SharedEnding ending{runProcess(programPath(name), options), 0};
      ending.offset = static_cast<std::size_t>(::lseek(in, 0, SEEK_CUR));
      ::close(in);
      return ending;
    };
    // The least limit at which the program starts, found by halving.
    rlim_t low = 16 * kPage;
    rlim_t high = 64u << 20;
    ASSERT_FALSE(loaderFailed(at(whole.text, high).result, name));
    while (high - low > kPage) {
      const rlim_t middle = (low + high) / 2 / kPage * kPage;
      (loaderFailed(at(whole.text, middle).result, name) ? low : high) = middle;
    }
    std::vector<std::size_t> stops;  // the values after which runs stopped, each once
    bool fitted = false;
    for (rlim_t limit = high; !fitted && limit < high + (64u << 20); limit += kPage) {
      SCOPED_TRACE("data limit " + std::to_string(limit));
      const SharedEnding ending = at(whole.text, limit);
      if (loaderFailed(ending.result, name)) continue;
      ASSERT_EQ(ending.result.signal, 0) << "killed by signal; standard error: " << treetest::quoted(ending.result.err);
      if (ending.result.status != tree::kExitFailure) {
        EXPECT_EQ(ending.result.status, program.normalStatus) << treetest::quoted(ending.result.err);
        EXPECT_EQ(ending.result.err, "");
        EXPECT_EQ(describeDifference(expected.out, ending.result.out), "");
        EXPECT_EQ(ending.offset, whole.end);
        fitted = true;
        continue;
      }
      ASSERT_EQ(ending.result.err, name + ": out of memory\n");
      ASSERT_EQ(expected.out.compare(0, ending.result.out.size(), ending.result.out), 0)
          << "not a prefix of the output: " << describeDifference(expected.out, ending.result.out);
      // Before the list, before its first value, after it, or just after a value.
      if (ending.offset == 0 || ending.offset == whole.start || ending.offset == whole.end) continue;
      const auto place = std::find(whole.after.begin(), whole.after.end(), ending.offset);
      ASSERT_NE(place, whole.after.end()) << "offset " << ending.offset << " is not just after a value";
      const auto k = static_cast<std::size_t>(place - whole.after.begin()) + 1;  // the value that did not fit
      if (std::find(stops.begin(), stops.end(), k) != stops.end()) continue;
      stops.push_back(k);
      SCOPED_TRACE("stopped after value " + std::to_string(k));
      const PlacedList upTo = placedList(program.form, values, k, false, " TAIL\n");
      const SharedEnding same = at(upTo.text, limit);
      EXPECT_EQ(same.result.status, tree::kExitFailure) << "the list up to that value fits";
      EXPECT_EQ(same.offset, upTo.after.back());
      EXPECT_EQ(describeDifference(ending.result.out, same.result.out), "");
      const PlacedList before = placedList(program.form, values, k - 1, false, " TAIL\n");
      EXPECT_EQ(at(before.text, limit).offset, before.end + 1) << "the values before it do not fit";
    }
    EXPECT_TRUE(fitted) << "the run never fitted";
  }
}

INSTANTIATE_TEST_SUITE_P(AllPrograms, OutOfMemoryWhileReading, testing::ValuesIn(allPrograms()), ProgramTestName());

}  // namespace
