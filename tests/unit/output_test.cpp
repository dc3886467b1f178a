// The writer: numbers as "%d" writes them, writes that take only part of the
// bytes, and the first failed write ending the run.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "toolkit/output.h"
#include "toolkit/program.h"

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
