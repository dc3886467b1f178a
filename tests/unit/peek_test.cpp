// The look at waiting values: always a prefix of what the reader delivers
// next, never consuming a byte or reading the descriptor.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "toolkit/run/input.h"
#include "toolkit/run/read_ahead.h"

namespace {

using namespace tree;

// The values readUntilZero delivers from the start of `in`, at most `most`.
std::vector<std::int32_t> readValues(Input& in, std::size_t most) {
  std::vector<std::int32_t> values;
  while (values.size() < most) {
    const ReadResult read = readNumber(in);
    if (read.status != ReadStatus::Number || read.value == 0) break;
    values.push_back(read.value);
  }
  return values;
}

TEST(PeekValues, GivesAPrefixOfWhatIsReadOnRandomText) {
  std::mt19937 random(1922);
  const std::string alphabet = "0123456789123456789  \t\n\v\f\r+-x";
  const std::vector<std::string> edges = {"2147483647",  "2147483648",  "-2147483648",
                                          "-2147483649", "12345678901", "0000000000017"};
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    const int length = static_cast<int>(random() % 60);
    for (int i = 0; i < length; ++i) {
      if (random() % 12 == 0)
        text += edges[random() % edges.size()];
      else
        text += alphabet[random() % alphabet.size()];
    }
    SCOPED_TRACE("text \"" + text + "\"");
    Input in = inputFromString(text);
    std::int32_t peeked[8];
    const int count = peekValues(in, peeked, 8);
    ASSERT_EQ(in.cur, text.data());
    const std::vector<std::int32_t> read = readValues(in, static_cast<std::size_t>(count));
    ASSERT_EQ(std::vector<std::int32_t>(peeked, peeked + count), read);
  }
}

TEST(PeekValues, StopsAtTheZeroTheMostAndWhatCouldGoOn) {
  struct Row {
    std::string text;
    int most;
    std::vector<std::int32_t> expected;
  };
  const std::vector<Row> rows = {
      {" 5 -6 +7 0 8 ", 8, {5, -6, 7}},  // the list ends at its 0
      {"1 2 3 4", 2, {1, 2}},
      {"1 2 3 4", 8, {1, 2, 3}},  // the last number may go on in bytes to come
      {"12x 3", 8, {12}},
      {"- 3", 8, {}},
      {"", 8, {}},
  };
  for (const Row& row : rows) {
    const Input in = inputFromString(row.text);
    std::int32_t peeked[8];
    const int count = peekValues(in, peeked, row.most);
    EXPECT_EQ(std::vector<std::int32_t>(peeked, peeked + count), row.expected) << "\"" << row.text << "\"";
  }
}

// On a pipe whose writer has sent only part of the list, the look takes what
// has arrived and never waits for more: with the writer still open, a read
// would block, so the test would hang.
TEST(PeekValues, LooksOnlyAtBytesThatHaveArrived) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  const std::string first = "10 -20 3";
  ASSERT_EQ(::write(ends[1], first.data(), first.size()), static_cast<ssize_t>(first.size()));
  Input in = inputFromDescriptor(ends[0]);
  ASSERT_TRUE(refill(in));
  std::int32_t peeked[8];
  const int count = peekValues(in, peeked, 8);
  EXPECT_EQ(std::vector<std::int32_t>(peeked, peeked + count), (std::vector<std::int32_t>{10, -20}));
  EXPECT_EQ(in.end - in.cur, static_cast<std::ptrdiff_t>(first.size()));
  const std::string rest = "4 5 0";
  ASSERT_EQ(::write(ends[1], rest.data(), rest.size()), static_cast<ssize_t>(rest.size()));
  ::close(ends[1]);
  EXPECT_EQ(readValues(in, 8), (std::vector<std::int32_t>{10, -20, 34, 5}));
  ::close(ends[0]);
}

}  // namespace
