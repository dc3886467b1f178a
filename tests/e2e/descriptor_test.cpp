// Every registered program on real descriptors that misbehave the way real
// ones do: a terminal that hangs up mid-list, pipes left non-blocking, a file
// shared with the next command, and a reader that leaves early.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <termios.h>
#include <unistd.h>
#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/lists.h"
#include "tests/support/process.h"
#include "tests/support/programs.h"
#include "tests/support/show.h"

namespace {

using namespace treetest;
using tree::ListForm;
using Values = std::vector<std::int32_t>;

// The programs that write while they read, not only after their list.
constexpr std::array<std::string_view, 2> kWritesWhileReading{"digit-avl-stages", "level-fill-tree"};

class Descriptors : public testing::TestWithParam<const tree::Program*> {
 protected:
  const tree::Program& program() const { return *GetParam(); }
  std::string name() const { return std::string(program().name); }
  std::string path() const { return programPath(name()); }
  bool counted() const { return program().form == ListForm::Counted; }
  // The standard output the program gives for `values` as a well-formed list.
  std::string outputFor(const Values& values) const {
    return tree::runInProcess(program(), listOf(program().form, values)).out;
  }
};

std::string afterValues(std::size_t n) {
  return " (after " + std::to_string(n) + (n == 1 ? " value)\n" : " values)\n");
}

// The process's scheduler state from /proc: 'S' while it waits in a read.
char processState(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  const std::size_t close = line.rfind(')');
  return close == std::string::npos || close + 2 >= line.size() ? '?' : line[close + 2];
}

// Waits until the program has taken every byte queued on `fd` and sleeps,
// which it can only do waiting for more input.
void waitUntilReadAndWaiting(int fd, pid_t pid) {
  for (int tries = 0; tries < 5000; ++tries) {
    int queued = 0;
    if (::ioctl(fd, FIONREAD, &queued) == 0 && queued == 0 && processState(pid) == 'S') return;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ADD_FAILURE() << "the program never waited for input";
}

// A read error at each place a read can be cut: between numbers, after a
// sign, inside a number, inside an out-of-range number, inside the count.
// The terminal in raw mode hands the bytes over as they are; then the far end
// hangs up and the next read fails with EIO.
TEST_P(Descriptors, TerminalThatHangsUpIsAReadError) {
  struct Row {
    std::string sent;
    Values read;  // the values handed on before the error
  };
  std::vector<Row> rows{{"5 ", {5}}, {"5 -", {5}}, {"5 1", {5}}, {"5 99999999999", {5}}};
  if (counted()) {
    for (Row& row : rows) row.sent = "2 " + row.sent;
    rows.push_back({"2", {}});
  }
  for (const Row& row : rows) {
    SCOPED_TRACE("sent " + treetest::quoted(row.sent));
    int master = -1;
    int slave = -1;
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    termios raw{};
    ASSERT_EQ(::tcgetattr(slave, &raw), 0);
    ::cfmakeraw(&raw);
    ASSERT_EQ(::tcsetattr(slave, TCSANOW, &raw), 0);
    ::fcntl(master, F_SETFD, FD_CLOEXEC);
    ::fcntl(slave, F_SETFD, FD_CLOEXEC);

    ProcessOptions options;
    options.stdinFd = slave;
    options.timeoutSeconds = 30;
    StartedProcess started = startProcess(path(), options);
    ASSERT_EQ(::write(master, row.sent.data(), row.sent.size()), static_cast<ssize_t>(row.sent.size()));
    waitUntilReadAndWaiting(slave, started.pid);
    ::close(master);
    ::close(slave);
    const ProcessResult result = finishProcess(started);

    ASSERT_FALSE(result.timedOut);
    ASSERT_EQ(result.signal, 0) << treetest::quoted(result.err);
    EXPECT_EQ(describeDifference(outputFor(row.read), result.out), "");
    EXPECT_EQ(result.err, name() + ": read error: Input/output error" + afterValues(row.read.size()));
    EXPECT_EQ(result.status, tree::kExitMalformedInput);
  }
}

// The list arrives in two parts, the second half a second later, cutting a
// number in two; a non-blocking read in between finds nothing and must wait.
TEST_P(Descriptors, NonBlockingInputIsWaitedOn) {
  int fds[2] = {-1, -1};
  ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
  ASSERT_EQ(::fcntl(fds[0], F_SETFL, O_NONBLOCK), 0);
  const std::string first = counted() ? "2 5 1" : "5 1";
  const std::string second = counted() ? "2\n" : "2 0\n";
  ASSERT_EQ(::write(fds[1], first.data(), first.size()), static_cast<ssize_t>(first.size()));

  ProcessOptions options;
  options.stdinFd = fds[0];
  options.timeoutSeconds = 30;
  StartedProcess started = startProcess(path(), options);
  waitUntilReadAndWaiting(fds[0], started.pid);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  ASSERT_EQ(::write(fds[1], second.data(), second.size()), static_cast<ssize_t>(second.size()));
  ::close(fds[1]);
  ::close(fds[0]);
  const ProcessResult result = finishProcess(started);

  ASSERT_FALSE(result.timedOut);
  ASSERT_EQ(result.signal, 0) << treetest::quoted(result.err);
  EXPECT_EQ(describeDifference(outputFor({5, 12}), result.out), "");
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.status, program().normalStatus);
}

// Where scanf("%d") reading the same list one number at a time, with no read
// ahead, leaves the offset of a file holding `text`. Read as "%lld", so that a
// number outside the 32-bit range is seen to end the list after its digits.
long scanfOffset(const std::string& text, ListForm form) {
  std::FILE* file = std::tmpfile();
  std::fwrite(text.data(), 1, text.size(), file);
  std::rewind(file);
  const auto next = [file](long long& value) {
    return std::fscanf(file, "%lld", &value) == 1 && value >= INT32_MIN && value <= INT32_MAX;
  };
  long long value = 0;
  if (form == ListForm::Counted) {
    if (next(value))
      for (long long i = 0, count = value; i < count && next(value); ++i) {
      }
  } else {
    while (next(value) && value != 0) {
    }
  }
  const long offset = std::ftell(file);
  std::fclose(file);
  return offset;
}

// Distinct values in no order, none of them 0.
Values scattered(std::size_t count) {
  Values values;
  std::uint32_t state = 2024;
  while (values.size() < count) {
    state = state * 1664525u + 1013904223u;
    if ((state >> 8) != 0) values.push_back(static_cast<std::int32_t>(state >> 8));
  }
  return values;
}

// A file holding `text` as standard input, shared with the test: its offset
// after the run is where the next command sharing it would start reading.
struct SharedFile {
  int fd;
  explicit SharedFile(const std::string& text) : fd(::memfd_create("shared", MFD_CLOEXEC)) {
    EXPECT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ::lseek(fd, 0, SEEK_SET);
  }
  ~SharedFile() { ::close(fd); }
  SharedFile(const SharedFile&) = delete;
  SharedFile& operator=(const SharedFile&) = delete;
  long offset() const { return ::lseek(fd, 0, SEEK_CUR); }
};

TEST_P(Descriptors, SeekableInputIsLeftJustAfterTheList) {
  const auto list = [this](const std::string& values, int count, const std::string& end = " 0") {
    return counted() ? std::to_string(count) + " " + values : values + end;
  };
  // A list longer than the reader's buffer, so that the unread part straddles a refill.
  std::string longList = listOf(program().form, scattered(20'000));
  longList.pop_back();
  const std::vector<std::string> inputs{
      list("5 7", 2) + " 9 11 0\nrest\n",
      list("5 7", 2),
      list("5 7", 2) + "\n\n",
      longList + " 42 0\nrest",
      list("5 x 7", 3) + " 0",
      list("5 -x 7", 3) + " 0",
      list("5 7x 9", 3) + " 0",
      list("5 99999999999 7", 3) + " 0",
      list("5 +", 2, ""),
      list("5 7", 3, "") + " \n ",
      "0 5 7 0",
  };
  for (const std::string& input : inputs) {
    SCOPED_TRACE("input " + treetest::quoted(input.size() > 80 ? input.substr(input.size() - 40) : input));
    const SharedFile file(input);
    ProcessOptions options;
    options.stdinFd = file.fd;
    const ProcessResult result = runProcess(path(), options);
    ASSERT_EQ(result.signal, 0) << treetest::quoted(result.err);
    const tree::RunResult expected = tree::runInProcess(program(), input);
    EXPECT_EQ(describeDifference(expected.out, result.out), "");
    EXPECT_EQ(result.err, expected.err);
    EXPECT_EQ(file.offset(), scanfOffset(input, program().form));
  }
}

// The reader of standard output is gone before anything is written. With
// SIGPIPE ignored the first write fails and ends the run; with SIGPIPE as it
// normally is, that write ends the process as it ends any other.
TEST_P(Descriptors, ReaderThatLeavesEndsTheRun) {
  const Values values = scattered(200'000);
  const std::string input = listOf(program().form, values) + "rest\n";
  for (const Sigpipe sigpipe : {Sigpipe::Ignored, Sigpipe::Default}) {
    SCOPED_TRACE(sigpipe == Sigpipe::Ignored ? "SIGPIPE ignored" : "SIGPIPE default");
    int fds[2] = {-1, -1};
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    ::close(fds[0]);
    const SharedFile file(input);
    ProcessOptions options;
    options.stdinFd = file.fd;
    options.stdoutFd = fds[1];
    options.sigpipe = sigpipe;
    const ProcessResult result = runProcess(path(), options);
    ::close(fds[1]);
    if (sigpipe == Sigpipe::Default) {
      EXPECT_EQ(result.signal, SIGPIPE) << treetest::quoted(result.err);
      continue;
    }
    ASSERT_EQ(result.signal, 0) << treetest::quoted(result.err);
    EXPECT_EQ(result.err, name() + ": write error: Broken pipe\n");
    EXPECT_EQ(result.status, tree::kExitFailure);
    // No byte is read once the first write has failed. A program that
    // writes only after its list has read all of it by then.
    const long listEnd = scanfOffset(input, program().form);
    if (std::find(kWritesWhileReading.begin(), kWritesWhileReading.end(), name()) != kWritesWhileReading.end())
      EXPECT_LT(file.offset(), listEnd / 2);
    else
      EXPECT_EQ(file.offset(), listEnd);
  }
}

// Programs that write while they read: a reader that leaves early must stop
// them although their input never ends.
TEST(ReaderThatLeaves, EndsARunOnEndlessInput) {
  for (const std::string_view name : kWritesWhileReading) {
    SCOPED_TRACE(name);
    ASSERT_NE(findProgram(name), nullptr);
    int input[2] = {-1, -1};
    int output[2] = {-1, -1};
    ASSERT_EQ(::pipe2(input, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(output, O_CLOEXEC), 0);
    ProcessOptions options;
    options.stdinFd = input[0];
    options.stdoutFd = output[1];
    options.sigpipe = Sigpipe::Ignored;
    options.timeoutSeconds = 30;
    StartedProcess started = startProcess(programPath(std::string(name)), options);
    ::close(input[0]);
    ::close(output[1]);
    // "1 " without end; a counted list announces a count it never reaches.
    std::thread writer([fd = input[1]] {
      const std::string count = "2000000000 ";
      std::string block;
      for (int i = 0; i < 4096; ++i) block += "1 ";
      if (::write(fd, count.data(), count.size()) < 0) return;
      while (::write(fd, block.data(), block.size()) > 0) {
      }
    });
    char head[10];
    ASSERT_EQ(::read(output[0], head, sizeof head), static_cast<ssize_t>(sizeof head));
    ::close(output[0]);
    const ProcessResult result = finishProcess(started);
    writer.join();  // its next write fails now that nobody reads the pipe
    ::close(input[1]);
    EXPECT_FALSE(result.timedOut) << "the run went on after its reader left";
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.err, std::string(name) + ": write error: Broken pipe\n");
    EXPECT_EQ(result.status, tree::kExitFailure);
  }
}

// Standard output a non-blocking pipe that fills long before the drawing is
// done, and a reader that takes its time.
TEST(NonBlockingOutput, IsWaitedOn) {
  const tree::Program* program = findProgram("bst-prefix-drawn");
  ASSERT_NE(program, nullptr);
  const std::string input = countedInput(scattered(20'000));
  const std::string expected = tree::runInProcess(*program, input).out;
  ASSERT_GT(expected.size(), std::size_t{1} << 20);
  int fds[2] = {-1, -1};
  ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
  ASSERT_EQ(::fcntl(fds[1], F_SETFL, O_NONBLOCK), 0);
  ProcessOptions options;
  options.input = input;
  options.stdoutFd = fds[1];
  options.timeoutSeconds = 60;
  StartedProcess started = startProcess(programPath("bst-prefix-drawn"), options);
  ::close(fds[1]);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  std::string out;
  char chunk[4096];
  for (ssize_t got = 0; (got = ::read(fds[0], chunk, sizeof chunk)) > 0;)
    out.append(chunk, static_cast<std::size_t>(got));
  ::close(fds[0]);
  const ProcessResult result = finishProcess(started);
  ASSERT_EQ(result.signal, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(describeDifference(expected, out), "");
}

// The shell's way of sharing a file: each command starts where the one before
// it stopped.
TEST(SharedFile, NextCommandReadsWhatTheListLeft) {
  char path[] = "/tmp/shared_input_XXXXXX";
  const int fd = ::mkstemp(path);
  ASSERT_GE(fd, 0);
  const std::string text = "2 5 1\n3 7 8 9 and the rest\n";
  ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  ::close(fd);
  ProcessOptions options;
  options.arguments = {"-c",
                       "{ \"$1\"; echo; \"$1\"; echo; \"$2\"; cat; } < \"$3\"",
                       "sh",
                       programPath("bst-prefix-listed"),
                       programPath("value-avl-deepest"),
                       path};
  const ProcessResult result = runProcess("/bin/sh", options);
  ::unlink(path);
  const tree::Program* listed = findProgram("bst-prefix-listed");
  ASSERT_NE(listed, nullptr);
  const tree::Program* deepest = findProgram("value-avl-deepest");
  ASSERT_NE(deepest, nullptr);
  // value-avl-deepest takes the blank before the word "and", which ends its list.
  const std::string expected = tree::runInProcess(*listed, "2 5 1").out + "\n" +
                               tree::runInProcess(*listed, "3 7 8 9").out + "\n" +
                               tree::runInProcess(*deepest, "0").out + "and the rest\n";
  EXPECT_EQ(describeDifference(expected, result.out), "");
  EXPECT_EQ(result.status, 0) << treetest::quoted(result.err);
}

INSTANTIATE_TEST_SUITE_P(AllPrograms, Descriptors, testing::ValuesIn(allPrograms()), ProgramTestName());

}  // namespace
