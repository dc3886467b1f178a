// Signals sent to end a run, each at its default when the program starts:
// the process dies of that signal, as the shell expects, but only after a
// seekable standard input has been moved back to just after a value of the
// list, wherever the run was when the signal came. Ignored or blocked by the
// parent, a signal stays so.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <sys/mman.h>
#include <termios.h>
#include <unistd.h>
#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/lists.h"
#include "tests/support/process.h"
#include "tests/support/programs.h"
#include "tests/support/shared_file.h"
#include "tests/support/show.h"

namespace {

using namespace treetest;

constexpr long kBlock = 1 << 16;  // the reader's buffer: what one read of a file takes

struct Ending {
  std::string name;
  int signal;
  const tree::Program* program;  // for the rows that run one program
};

// Every signal whose default ends the process and that comes from outside
// it; each row's single program is another, so that all of them take part.
std::vector<Ending> endings() {
  const std::vector<std::pair<std::string, int>> signals{
      {"SIGHUP", SIGHUP},       {"SIGINT", SIGINT},     {"SIGQUIT", SIGQUIT},   {"SIGTERM", SIGTERM},
      {"SIGUSR1", SIGUSR1},     {"SIGUSR2", SIGUSR2},   {"SIGALRM", SIGALRM},   {"SIGVTALRM", SIGVTALRM},
      {"SIGPROF", SIGPROF},     {"SIGXCPU", SIGXCPU},   {"SIGIO", SIGIO},       {"SIGPWR", SIGPWR},
      {"SIGSTKFLT", SIGSTKFLT}, {"SIGRTMIN", SIGRTMIN}, {"SIGRTMAX", SIGRTMAX},
  };
  std::vector<Ending> rows;
  rows.reserve(signals.size());
  for (const auto& [name, signal] : signals)
    rows.push_back({name, signal, allPrograms()[rows.size() % allPrograms().size()]});
  return rows;
}

void PrintTo(const Ending& ending, std::ostream* os) { *os << ending.name; }

struct EndingName {
  std::string operator()(const testing::TestParamInfo<Ending>& info) const { return info.param.name; }
};

class EndingSignal : public testing::TestWithParam<Ending> {
 protected:
  int signal() const { return GetParam().signal; }
  const tree::Program& program() const { return *GetParam().program; }
  ProcessOptions atDefault() const {
    ProcessOptions options;
    options.dispositions = {{signal(), Disposition::Default}};
    return options;
  }
};

// A long list of a program's form followed by other text. Every value has
// seven digits and one blank after it, and so has the count, so a value ends
// one byte before a multiple of 8 and never at a multiple of the reader's
// block: an offset left where a read stopped is never just after a value.
struct LongList {
  std::string text;
  long end = 0;  // the offset just after the list
};

const LongList& longList(tree::ListForm form) {
  static const auto make = [](tree::ListForm f) {
    std::vector<std::int32_t> values;
    for (const std::int32_t v : scattered(1'000'000, 4099)) values.push_back(1'000'000 + v % 9'000'000);
    LongList list;
    list.text = listOf(f, values);
    list.text.pop_back();
    list.end = static_cast<long>(list.text.size());
    list.text += "\nTAIL\n";
    return list;
  };
  static const LongList counted = make(tree::ListForm::Counted);
  static const LongList untilZero = make(tree::ListForm::ZeroTerminated);
  return form == tree::ListForm::Counted ? counted : untilZero;
}

// Whether the bytes from `offset` on are what reading the list value by
// value would have left, had it stopped after some value: `offset` is 0 or
// just after a number.
bool justAfterAValue(const std::string& text, long offset) {
  const auto at = static_cast<std::size_t>(offset);
  return offset == 0 ||
         (offset > 0 && at < text.size() && std::isdigit(static_cast<unsigned char>(text[at - 1])) != 0 &&
          std::isspace(static_cast<unsigned char>(text[at])) != 0);
}

// Each program on a shared file, the signal coming while it reads and builds:
// it has taken its first block, and is stopped wherever it then is, so that
// the test knows how far its reads had got when the signal came. It dies of
// the signal and says nothing; the offset is just after a value, no further
// than the list or the reads went, and no further back than the block it was
// in (a run that took longer to stop than to read the whole list is checked
// all the same, and tried again so that one stops inside it).
TEST_P(EndingSignal, GivesBackASharedFileMidList) {
  for (const tree::Program* each : allPrograms()) {
    const std::string name(each->name);
    SCOPED_TRACE(name);
    const LongList& list = longList(each->form);
    for (int attempt = 0; attempt < 3; ++attempt) {
      const SharedFile file(list.text);
      ProcessOptions options = atDefault();
      options.stdinFd = file.fd;
      StartedProcess started = startProcess(programPath(name), options);
      const bool reading = waitUntil(started, [&file] { return file.offset() >= kBlock; });
      const bool stopped = reading && stopProcess(started);
      const long reached = file.offset();
      if (stopped) ::kill(started.pid, signal());
      ::kill(started.pid, SIGCONT);
      const ProcessResult result = finishProcess(started);
      ASSERT_TRUE(reading) << "ended before it had read a block: " << treetest::quoted(result.err);
      if (!stopped) continue;  // it outran the stop and ended normally
      EXPECT_EQ(result.signal, signal()) << "status " << result.status << ", " << treetest::quoted(result.err);
      EXPECT_EQ(result.err, "");
      const long offset = file.offset();
      EXPECT_TRUE(justAfterAValue(list.text, offset)) << "offset " << offset << " after reads to " << reached;
      EXPECT_LE(offset, std::min(reached, list.end)) << "reads to " << reached;
      EXPECT_GE(offset, reached - kBlock - 8) << "reads to " << reached;
      if (reached < list.end) break;
    }
  }
}

// Asleep in a read of a pipe whose writer has more to say, and of a
// terminal, where nothing can be given back: the signal ends the run at once.
TEST_P(EndingSignal, EndsARunAsleepInARead) {
  const std::string name(program().name);
  SCOPED_TRACE(name);
  const std::string partial = program().form == tree::ListForm::Counted ? "9 5 7 " : "5 7 ";
  int pipeFds[2] = {-1, -1};
  ASSERT_EQ(::pipe2(pipeFds, O_CLOEXEC), 0);
  int master = -1;
  int slave = -1;
  ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  termios raw{};
  ASSERT_EQ(::tcgetattr(slave, &raw), 0);
  ::cfmakeraw(&raw);
  ASSERT_EQ(::tcsetattr(slave, TCSANOW, &raw), 0);
  ::fcntl(master, F_SETFD, FD_CLOEXEC);
  ::fcntl(slave, F_SETFD, FD_CLOEXEC);
  struct Source {
    std::string kind;
    int reader;
    int writer;
  };
  for (const Source& source : {Source{"pipe", pipeFds[0], pipeFds[1]}, Source{"terminal", slave, master}}) {
    SCOPED_TRACE(source.kind);
    ASSERT_EQ(::write(source.writer, partial.data(), partial.size()), static_cast<ssize_t>(partial.size()));
    ProcessOptions options = atDefault();
    options.stdinFd = source.reader;
    StartedProcess started = startProcess(programPath(name), options);
    const bool asleep = waitUntil(started, [pid = started.pid] { return sleepsReadingInput(pid); });
    ::kill(started.pid, signal());
    const ProcessResult result = finishProcess(started);
    ASSERT_TRUE(asleep) << "ended before it waited for input: " << treetest::quoted(result.err);
    EXPECT_EQ(result.signal, signal()) << "status " << result.status << ", " << treetest::quoted(result.err);
    EXPECT_EQ(result.err, "");
  }
  for (const int fd : {pipeFds[0], pipeFds[1], master, slave}) ::close(fd);
}

// Ignored (as `nohup` and a shell's `&` leave some signals) or blocked by the
// parent, the signal does nothing: the run, asleep in a read when it comes,
// goes on to its normal end once the rest of the list arrives.
TEST_P(EndingSignal, IgnoredOrBlockedStaysSo) {
  const std::string name(program().name);
  SCOPED_TRACE(name);
  const std::string input = listOf(program().form, scattered(300, 77));
  const std::string first = input.substr(0, input.size() / 2);
  const std::string rest = input.substr(first.size());
  for (const Disposition disposition : {Disposition::Ignored, Disposition::Blocked}) {
    SCOPED_TRACE(disposition == Disposition::Ignored ? "ignored" : "blocked");
    int pipeFds[2] = {-1, -1};
    ASSERT_EQ(::pipe2(pipeFds, O_CLOEXEC), 0);
    ASSERT_EQ(::write(pipeFds[1], first.data(), first.size()), static_cast<ssize_t>(first.size()));
    ProcessOptions options;
    options.dispositions = {{signal(), disposition}};
    options.stdinFd = pipeFds[0];
    StartedProcess started = startProcess(programPath(name), options);
    ::close(pipeFds[0]);
    EXPECT_TRUE(waitUntil(started, [pid = started.pid] { return sleepsReadingInput(pid); }));
    ::kill(started.pid, signal());
    EXPECT_EQ(::write(pipeFds[1], rest.data(), rest.size()), static_cast<ssize_t>(rest.size()));
    ::close(pipeFds[1]);
    const ProcessResult result = finishProcess(started);
    ASSERT_EQ(result.signal, 0) << treetest::quoted(result.err);
    const tree::RunResult expected = tree::runInProcess(program(), input);
    EXPECT_EQ(result.status, expected.status);
    EXPECT_EQ(describeDifference(expected.out, result.out), "");
    EXPECT_EQ(result.err, expected.err);
  }
}

INSTANTIATE_TEST_SUITE_P(Signals, EndingSignal, testing::ValuesIn(endings()), EndingName());

}  // namespace
