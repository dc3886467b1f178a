// Every registered program on real descriptors that misbehave the way real
// ones do: a terminal that hangs up mid-list, pipes left non-blocking, a file
// shared with the next command, and a reader that leaves early.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/lists.h"
#include "tests/support/process.h"
#include "tests/support/programs.h"
#include "tests/support/shared_file.h"
#include "tests/support/show.h"
#include "tests/support/terminal.h"

namespace {

using namespace treetest;
using tree::ListForm;
using Values = std::vector<std::int32_t>;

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

// A read error at each place a read can be cut: between numbers, after a
// sign, inside a number, inside an out-of-range number, inside the count.
// The terminal in raw mode hands the bytes over as they are; then the far end
// hangs up, and the read the program sleeps in fails with EIO. The hang-up
// must find it asleep in that read: a read begun after it finds end of input.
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
    Terminal terminal(TerminalMode::Raw);
    ProcessOptions options;
    options.stdinFd = terminal.slave;
    StartedProcess started = startProcess(path(), options);
    const pid_t pid = started.pid;
    // Its first read sleeps on an empty terminal: whatever it has read so far
    // came from elsewhere (the loader's reads of libraries).
    EXPECT_TRUE(waitUntil(started, [pid] { return sleepsReadingInput(pid); })) << "the program never read";
    const std::uint64_t before = readCounts(pid).bytes;
    terminal.type(row.sent);
    // Its reads have returned every byte, and it sleeps in the next one.
    EXPECT_TRUE(waitUntil(started, [&] {
      return readCounts(pid).bytes >= before + row.sent.size() && sleepsReadingInput(pid);
    })) << "the program never waited for more";
    terminal.hangUp();
    const ProcessResult result = finishProcess(started);

    ASSERT_FALSE(result.timedOut);
    ASSERT_EQ(result.signal, 0) << treetest::quoted(result.err);
    EXPECT_EQ(describeDifference(outputFor(row.read), result.out), "");
    EXPECT_EQ(result.err, name() + ": read error: Input/output error" + afterValues(row.read.size()));
    EXPECT_EQ(result.status, tree::kExitMalformedInput);
  }
}

// A terminal in canonical mode: "3 5 7" typed, then the end-of-file key twice.
// The first hands over the line without a newline, the second is end of
// input, and nothing is read after it; a third read would wait for the user.
TEST_P(Descriptors, TerminalEndOfFileKeyEndsTheInput) {
  Terminal terminal(TerminalMode::Canonical);
  ProcessOptions options;
  options.stdinFd = terminal.slave;
  StartedProcess started = startProcess(path(), options);
  const pid_t pid = started.pid;
  EXPECT_TRUE(waitUntil(started, [pid] { return sleepsReadingInput(pid); })) << "the program never read";
  const std::uint64_t before = readCounts(pid).calls;  // the sleeping read is counted once it returns
  terminal.type(std::string("3 5 7") + terminal.endOfFile + terminal.endOfFile);
  // The line, then end of input: two reads of the terminal and no more.
  const bool waitedForMore =
      waitUntil(started, [&] { return readCounts(pid).calls >= before + 2 && sleepsReadingInput(pid); });
  terminal.hangUp();  // lets a program that waits for more end
  const ProcessResult result = finishProcess(started);

  EXPECT_FALSE(waitedForMore) << "the program read on after end of input";
  ASSERT_FALSE(result.timedOut);
  ASSERT_EQ(result.signal, 0) << treetest::quoted(result.err);
  const std::string typed = "3 5 7";
  const tree::RunResult expected = tree::runInProcess(program(), typed);
  EXPECT_EQ(describeDifference(expected.out, result.out), "");
  EXPECT_EQ(result.err, expected.err);
  EXPECT_EQ(result.status, expected.status);
}

// A pipe left non-blocking, whose writer is late. The list arrives in parts:
// what is there before the program starts, and the rest once the program has
// found the pipe empty (EAGAIN) and waits in poll for it. A read in between
// finds nothing and must wait; a read at the very end finds end of input, with
// the EAGAIN of the earlier read still in errno.
TEST_P(Descriptors, NonBlockingInputIsWaitedOn) {
  struct Row {
    std::string what;
    std::string early;  // in the pipe before the program starts
    std::string late;   // written once the program waits, then the pipe closes
    Values values;
    std::string err;  // expected on standard error, with status 2 where there is any
  };
  std::string oneValue = listOf(program().form, {5});
  oneValue.pop_back();
  std::vector<Row> rows{
      {"a number cut in two", counted() ? "2 5 1" : "5 1", counted() ? "2\n" : "2 0\n", {5, 12}, ""},
      {"all of it late, no final newline", "", oneValue, {5}, ""},
  };
  // A word that ends the list is read on as far as its quote needs, where the
  // program reports it.
  if (program().form != ListForm::ZeroTerminatedOrBadToken)
    rows.push_back({"a word cut in two",
                    counted() ? "2 5 abc" : "5 abc",
                    counted() ? "defgh\n" : "defgh 0\n",
                    {5},
                    name() + ": not a number: 'abcdefgh'" + afterValues(1)});
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    int fds[2] = {-1, -1};
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    ASSERT_EQ(::fcntl(fds[0], F_SETFL, O_NONBLOCK), 0);
    ASSERT_EQ(::write(fds[1], row.early.data(), row.early.size()), static_cast<ssize_t>(row.early.size()));

    ProcessOptions options;
    options.stdinFd = fds[0];
    StartedProcess started = startProcess(path(), options);
    const pid_t pid = started.pid;
    EXPECT_TRUE(waitUntil(started, [pid] { return sleepsInPoll(pid); })) << "the program never waited for the rest";
    ASSERT_EQ(::write(fds[1], row.late.data(), row.late.size()), static_cast<ssize_t>(row.late.size()));
    ::close(fds[1]);
    ::close(fds[0]);
    const ProcessResult result = finishProcess(started);

    ASSERT_FALSE(result.timedOut);
    ASSERT_EQ(result.signal, 0) << treetest::quoted(result.err);
    EXPECT_EQ(describeDifference(outputFor(row.values), result.out), "");
    EXPECT_EQ(result.err, row.err);
    EXPECT_EQ(result.status, row.err.empty() ? program().normalStatus : tree::kExitMalformedInput);
  }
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

TEST_P(Descriptors, SeekableInputIsLeftJustAfterTheList) {
  const auto list = [this](const std::string& values, int count, const std::string& end = " 0") {
    return counted() ? std::to_string(count) + " " + values : values + end;
  };
  // A list longer than the reader's buffer, so that the unread part straddles a refill.
  std::string longList = listOf(program().form, scattered(20'000, 2024));
  longList.pop_back();
  // A word that ends the list, `before` bytes of it in the first block of 64
  // KiB and the rest in the next: its quote reads on into that block.
  const auto wordAcrossTheBlock = [&list](const std::string& word, std::size_t before) {
    std::string text = list("5 7", 3, " ");
    text.append((std::size_t{1} << 16) - before - text.size(), ' ');
    return text + word + " 9 0\nrest";
  };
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
      wordAcrossTheBlock("abcdefghij", 1),
      wordAcrossTheBlock("abcdefghijklmnopqrstuvwxyz0123", 10),
      wordAcrossTheBlock("abcdefghijklmnopqrstuvwxyz0123", 24),
      wordAcrossTheBlock("-bcdefghijklmnopqrstuvwx", 24),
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
  const Values values = scattered(200'000, 2024);
  const std::string input = listOf(program().form, values) + "rest\n";
  for (const Disposition sigpipe : {Disposition::Ignored, Disposition::Default}) {
    SCOPED_TRACE(sigpipe == Disposition::Ignored ? "SIGPIPE ignored" : "SIGPIPE default");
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
    if (sigpipe == Disposition::Default) {
      EXPECT_EQ(result.signal, SIGPIPE) << treetest::quoted(result.err);
      continue;
    }
    ASSERT_EQ(result.signal, 0) << treetest::quoted(result.err);
    EXPECT_EQ(result.err, name() + ": write error: Broken pipe\n");
    EXPECT_EQ(result.status, tree::kExitFailure);
    // No byte is read once the first write has failed. A program that
    // writes only after its list has read all of it by then.
    const long listEnd = scanfOffset(input, program().form);
    if (program().writesWhileReading)
      EXPECT_LT(file.offset(), listEnd / 2);
    else
      EXPECT_EQ(file.offset(), listEnd);
  }
}

// Programs that write while they read: a reader that leaves early must stop
// them although their input never ends.
TEST(ReaderThatLeaves, EndsARunOnEndlessInput) {
  for (const tree::Program* program : allPrograms()) {
    if (!program->writesWhileReading) continue;
    const std::string_view name = program->name;
    SCOPED_TRACE(name);
    int input[2] = {-1, -1};
    int output[2] = {-1, -1};
    ASSERT_EQ(::pipe2(input, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(output, O_CLOEXEC), 0);
    ProcessOptions options;
    options.stdinFd = input[0];
    options.stdoutFd = output[1];
    options.sigpipe = Disposition::Ignored;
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
// done, and a reader that comes only once the program has found it full.
TEST(NonBlockingOutput, IsWaitedOn) {
  const tree::Program* program = findProgram("bst-prefix-drawn");
  ASSERT_NE(program, nullptr);
  const std::string input = countedInput(scattered(20'000, 2024));
  const std::string expected = tree::runInProcess(*program, input).out;
  ASSERT_GT(expected.size(), std::size_t{1} << 20);
  int fds[2] = {-1, -1};
  ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
  ASSERT_EQ(::fcntl(fds[1], F_SETFL, O_NONBLOCK), 0);
  ProcessOptions options;
  options.input = input;
  options.stdoutFd = fds[1];
  StartedProcess started = startProcess(programPath("bst-prefix-drawn"), options);
  ::close(fds[1]);
  // It waits in poll only once a write has found the pipe full.
  EXPECT_TRUE(waitUntil(started, [pid = started.pid] { return sleepsInPoll(pid); })) << "the pipe never filled";
  const std::string out = readToEnd(fds[0]);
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
