// The writer: numbers as "%d" writes them, writes that take only part of the
// bytes, and the first failed write ending the run; the write loop under every
// answer a write can give, a write that takes nothing included.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/run/descriptor.h"
#include "toolkit/run/output.h"
#include "toolkit/run/program.h"

namespace {

using namespace tree;

std::string printed(std::int32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%d", value);
  return text;
}

TEST(WriteInt, AgreesWithPrintf) {
  std::vector<std::int32_t> values{0, 1, -1, 9, 10, -10, 99, 100, 999'999'999, 1'000'000'000, INT32_MAX, INT32_MIN};
  std::mt19937 random(7);
  for (int i = 0; i < 10000; ++i) values.push_back(static_cast<std::int32_t>(random()) >> (random() % 32));
  Output out = outputToString();
  std::string expected;
  for (const std::int32_t value : values) {
    writeInt(out, value);
    writeChar(out, ' ');
    expected += printed(value) + ' ';
  }
  flush(out);
  EXPECT_EQ(out.collected, expected);
}

// `format(dest, value)` against std::to_chars, written into exactly `Room`
// bytes between guard bytes, which must stay as they were.
template <std::size_t Room, class Value, class Format>
void expectFormattedWithinRoom(Value value, Format format) {
  char expected[Room];
  const char* const expectedEnd = std::to_chars(expected, expected + Room, value).ptr;
  char room[Room + 2];
  std::fill(std::begin(room), std::end(room), '#');
  const char* const end = format(room + 1, value);
  ASSERT_EQ(std::string_view(room + 1, static_cast<std::size_t>(end - room - 1)),
            std::string_view(expected, static_cast<std::size_t>(expectedEnd - expected)));
  ASSERT_EQ(room[0], '#') << value;
  ASSERT_EQ(room[Room + 1], '#') << value;
}

// formatInt at both ends of every digit count and between, for both signs,
// at the ends of the range, and with every group of four digits in each of
// the lanes the digits are made in.
TEST(WriteInt, AgreesWithToCharsWithinItsRoom) {
  std::vector<std::int32_t> magnitudes{0, INT32_MAX, INT32_MAX - 1};
  std::mt19937 random(11);
  for (std::int64_t low = 1; low <= INT32_MAX; low *= 10) {
    const std::int64_t high = std::min<std::int64_t>(low * 10 - 1, INT32_MAX);
    for (const std::int64_t v : {low, low + 1, high - 1, high,
                                 low + static_cast<std::int64_t>(random() % static_cast<std::uint64_t>(high - low))})
      magnitudes.push_back(static_cast<std::int32_t>(v));
  }
  for (std::int32_t group = 0; group < 10'000; ++group) {
    magnitudes.push_back(group);
    magnitudes.push_back(group * 10'000);
    magnitudes.push_back(1'000'000'000 + group * 10'000 + group);
  }
  std::vector<std::int32_t> values{INT32_MIN, INT32_MIN + 1};
  for (const std::int32_t m : magnitudes) {
    values.push_back(m);
    values.push_back(-m);
  }
  for (const std::int32_t value : values) {
    expectFormattedWithinRoom<kLongestInt>(value, formatInt);
    if (HasFatalFailure()) return;
  }
}

// formatNumber, which the graphs' record numbers take, past the int range
// too: both ends of every digit count up to the largest unsigned value, and
// every leading part a ten-digit number can have.
TEST(WriteInt, UnsignedNumbersAgreeWithToCharsWithinTheirRoom) {
  std::vector<std::uint32_t> numbers{0, UINT32_MAX, UINT32_MAX - 1, 2'147'483'648U};
  for (std::uint64_t low = 1; low <= UINT32_MAX; low *= 10) {
    const std::uint64_t high = std::min<std::uint64_t>(low * 10 - 1, UINT32_MAX);
    for (const std::uint64_t n : {low, low + 1, high - 1, high}) numbers.push_back(static_cast<std::uint32_t>(n));
  }
  for (std::uint32_t lead = 1; lead <= 42; ++lead) {
    numbers.push_back(lead * 100'000'000U);
    if (lead < 42) numbers.push_back(lead * 100'000'000U + 99'999'999U);  // 42's last is UINT32_MAX
  }
  for (const std::uint32_t number : numbers) {
    expectFormattedWithinRoom<kLongestNumber>(number, formatNumber);
    if (HasFatalFailure()) return;
  }
}

// Everything written through a descriptor that takes at most `chunk` bytes a
// write, read back from it.
std::string writtenInChunks(const std::string& text, std::size_t chunk) {
  const int fd = ::memfd_create("output", MFD_CLOEXEC);
  Output out = outputToDescriptor(fd);
  out.chunk = chunk;
  // Past the buffer's size, so that full buffers go out in parts too.
  writeText(out, text);
  writeFill(out, '.', kOutputBufferSize + 3);
  writeInt(out, INT32_MIN);
  flush(out);
  std::string back(text.size() + kOutputBufferSize + 16, '\0');
  const ssize_t got = ::pread(fd, back.data(), back.size(), 0);
  ::close(fd);
  back.resize(got < 0 ? 0 : static_cast<std::size_t>(got));
  return back;
}

TEST(Flush, ShortWritesAreContinuedWhereTheyStopped) {
  const std::string text = "0123456789abcdefghijklmnopqrstuvwxyz\n";
  const std::string expected = text + std::string(kOutputBufferSize + 3, '.') + "-2147483648";
  for (const std::size_t chunk : {std::size_t{1}, std::size_t{3}, std::size_t{7}, std::size_t{4096}})
    EXPECT_EQ(writtenInChunks(text, chunk), expected) << "chunk " << chunk;
}

TEST(Flush, AFailedWriteThrowsItsError) {
  const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(full, 0);
  Output out = outputToDescriptor(full);
  writeText(out, "lost");
  try {
    flush(out);
    ADD_FAILURE() << "no WriteError";
  } catch (const WriteError& failure) {
    EXPECT_EQ(failure.error, ENOSPC);
  }
  ::close(full);
}

// A write that answers from a script: the bytes it takes (at most those it is
// offered), or -errno for a failure. Past the script it fails with ENOSPC, so
// that a loop that goes on where it should have stopped still ends.
struct ScriptedWrite {
  std::vector<ssize_t> answers;
  std::size_t calls = 0;
  std::string taken;
  ssize_t operator()(int /*fd*/, const char* bytes, std::size_t part) {
    const ssize_t answer = calls < answers.size() ? answers[calls] : -ENOSPC;
    ++calls;
    if (answer < 0) {
      errno = static_cast<int>(-answer);
      return -1;
    }
    const std::size_t count = std::min(static_cast<std::size_t>(answer), part);
    taken.append(bytes, count);
    return static_cast<ssize_t>(count);
  }
};

// A write that takes nothing ends the loop with EIO: it is no progress, and
// taken as one the loop would ask again for ever. Interruptions and a full
// non-blocking descriptor are waited out; any other failure is returned.
TEST(WriteAll, EveryAnswerOfAWrite) {
  struct Row {
    std::string what;
    std::vector<ssize_t> answers;
    int result;
    std::size_t calls;
    std::string taken;
  };
  const std::string text = "0123456789";
  const std::vector<Row> rows{
      {"all at once", {10}, 0, 1, text},
      {"in parts", {3, 1, 6}, 0, 3, text},
      {"nothing taken at once", {0}, EIO, 1, ""},
      {"nothing taken after a part", {4, 0}, EIO, 2, "0123"},
      {"interrupted, then all", {-EINTR, 10}, 0, 2, text},
      {"interrupted, then nothing", {-EINTR, 0}, EIO, 2, ""},
      {"would block, then the rest in parts", {-EAGAIN, 3, -EAGAIN, 7}, 0, 4, text},
      {"a failure after a part", {2, -EPIPE}, EPIPE, 2, "01"},
  };
  // A pipe with room, where a wait for it to take more returns at once.
  int fds[2] = {-1, -1};
  ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ScriptedWrite write;
    write.answers = row.answers;
    EXPECT_EQ(writeAllWith(write, fds[1], text.data(), text.size(), 0), row.result);
    EXPECT_EQ(write.calls, row.calls);
    EXPECT_EQ(write.taken, row.taken);
  }
  ::close(fds[0]);
  ::close(fds[1]);
}

int writesThenFails(Input&, Output& out) {
  writeText(out, "partial");
  throw WriteError(EPIPE);
}

constexpr Program kBroken{"broken", writesThenFails, ListForm::Counted, "1 2", "Loses its reader.", 0};

TEST(RunInProcess, AFailedWriteIsAWriteError) {
  const RunResult result = runInProcess(kBroken, "1 2");
  EXPECT_EQ(result.err, "broken: write error: Broken pipe\n");
  EXPECT_EQ(result.status, kExitFailure);
}

}  // namespace
