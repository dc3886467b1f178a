// The number scanner against scanf("%d"), and how the two list readers end.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/reference_reader.h"
#include "tests/support/show.h"
#include "toolkit/run/input.h"

namespace {

using namespace tree;

// What scanf("%d") makes of the start of `text`: the value and how many bytes
// it took, or nullopt when it converted nothing.
struct Scanned {
  bool converted;
  int value;
  int taken;
};

Scanned scanfReads(const std::string& text) {
  int value = 0;
  int taken = 0;
  const int got = std::sscanf(text.c_str(), "%d%n", &value, &taken);
  return {got == 1, value, taken};
}

Scanned oursReads(const std::string& text) {
  Input in = inputFromString(text);
  const ReadResult read = readNumber(in);
  return {read.status == ReadStatus::Number, read.value, static_cast<int>(in.cur - text.data())};
}

TEST(ReadNumber, AgreesWithScanfOnTrickyTokens) {
  const std::vector<std::string> tokens = {"0",
                                           "-0",
                                           "+0",
                                           "00",
                                           "007",
                                           "42",
                                           "-42",
                                           "+42",
                                           "3-1",
                                           "5x",
                                           "  \t\n\v\f\r 17",
                                           "2147483647",
                                           "-2147483648",
                                           "0000000000002147483647",
                                           "-00000000002147483648",
                                           "12 34",
                                           "9+",
                                           "1\n",
                                           "x",
                                           "- 4",
                                           "+",
                                           "-",
                                           "--1",
                                           "+-1",
                                           "",
                                           "   ",
                                           "\n\n",
                                           "0x1F",
                                           "1e5",
                                           "3.7",
                                           ".5",
                                           "\0015",
                                           "\xff",
                                           "7\xe2\x80\x83"};
  for (const std::string& token : tokens) {
    SCOPED_TRACE("token \"" + token + "\"");
    const Scanned expected = scanfReads(token);
    const Scanned actual = oursReads(token);
    ASSERT_EQ(actual.converted, expected.converted);
    if (!expected.converted) continue;
    EXPECT_EQ(actual.value, expected.value);
    EXPECT_EQ(actual.taken, expected.taken);
  }
}

// Whether the number that scanf would take at the start of `text` lies
// outside the 32-bit range, judged on its digits alone.
bool outOfRange(const std::string& text) {
  std::size_t i = text.find_first_not_of(" \t\n\v\f\r");
  if (i == std::string::npos) return false;
  const bool negative = text[i] == '-';
  if (text[i] == '-' || text[i] == '+') ++i;
  while (i < text.size() && text[i] == '0') ++i;
  std::string digits;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) digits += text[i];
  const std::string limit = negative ? "2147483648" : "2147483647";
  return digits.size() > limit.size() || (digits.size() == limit.size() && digits > limit);
}

// Reads every number of random text in turn with both, up to the first read
// that converts nothing. Where the number leaves the 32-bit range, scanf's
// value is not defined; the reader must then say so.
TEST(ReadNumber, AgreesWithScanfOnRandomText) {
  std::mt19937 random(20261222);
  const std::string alphabet = "01234567890123456789000  \t\n\v\f\r+-x.";
  // Pieces at the edges of the range, so that random text meets them often.
  const std::vector<std::string> edges = {"2147483647", "2147483648", "-2147483648", "-2147483649", "4294967296"};
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    const int length = static_cast<int>(random() % 30);
    for (int i = 0; i < length; ++i) {
      if (random() % 10 == 0)
        text += edges[random() % edges.size()];
      else
        text += alphabet[random() % alphabet.size()];
    }
    SCOPED_TRACE("text \"" + text + "\"");
    Input in = inputFromString(text);
    std::size_t at = 0;
    for (;;) {
      const std::string rest = text.substr(at);
      const ReadResult read = readNumber(in);
      if (outOfRange(rest)) {
        ASSERT_EQ(read.status, ReadStatus::OutOfRange);
        break;
      }
      const Scanned expected = scanfReads(rest);
      ASSERT_EQ(read.status == ReadStatus::Number, expected.converted);
      if (!expected.converted) break;
      ASSERT_EQ(read.value, expected.value);
      at += static_cast<std::size_t>(expected.taken);
      ASSERT_EQ(static_cast<std::size_t>(in.cur - text.data()), at);
    }
  }
}

TEST(ReadNumber, TellsEndBadTokenAndOutOfRangeApart) {
  struct Row {
    std::string text;
    ReadStatus status;
    std::string token;
  };
  const std::vector<Row> rows = {
      {"", ReadStatus::End, ""},
      {" \n\t", ReadStatus::End, ""},
      {"x 5", ReadStatus::BadToken, "x"},
      {"- 4", ReadStatus::BadToken, "-"},
      {"+", ReadStatus::BadToken, "+"},
      {"-x9", ReadStatus::BadToken, "-x9"},
      {"2147483648", ReadStatus::OutOfRange, "2147483648"},
      {"-2147483649", ReadStatus::OutOfRange, "-2147483649"},
      {"+99999999999 1", ReadStatus::OutOfRange, "99999999999"},
      {"123456789012345678901234567890", ReadStatus::OutOfRange, "123456789012345678901234..."},
      {"123456789012345678901234 5", ReadStatus::OutOfRange, "123456789012345678901234"},
      {"1234567890123456789012345 5", ReadStatus::OutOfRange, "123456789012345678901234..."},
      {"-12345678901234567890123x", ReadStatus::OutOfRange, "-12345678901234567890123"},
      {"-123456789012345678901234", ReadStatus::OutOfRange, "-12345678901234567890123..."},
      // The quote and the backslash escaped as they read, other bytes in hex.
      {"ab'\x07\\c", ReadStatus::BadToken, "ab\\'\\x07\\\\c"},
      // Cut after 24 bytes with a marker, where the token goes on past them.
      {"abcdefghijklmnopqrstuvwxyz", ReadStatus::BadToken, "abcdefghijklmnopqrstuvwx..."},
      {"-bcdefghijklmnopqrstuvwxy z", ReadStatus::BadToken, "-bcdefghijklmnopqrstuvwx..."},
      {"abcdefghijklmnopqrstuvwx yz", ReadStatus::BadToken, "abcdefghijklmnopqrstuvwx"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE("text \"" + row.text + "\"");
    Input in = inputFromString(row.text);
    const ReadResult read = readNumber(in);
    EXPECT_EQ(read.status, row.status);
    if (row.status != ReadStatus::End) {
      EXPECT_EQ(in.token, row.token);
    }
  }
}

// Reads through a descriptor that hands over `chunk` bytes per read, so that
// numbers and signs are split across refills.
std::vector<std::int32_t> readAllThroughDescriptor(const std::string& text, std::size_t chunk) {
  const int fd = ::memfd_create("input", 0);
  EXPECT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  ::lseek(fd, 0, SEEK_SET);
  Input in = inputFromDescriptor(fd);
  in.chunk = chunk;
  std::vector<std::int32_t> values;
  readUntilZero(in, [&](std::int32_t v) { values.push_back(v); });
  ::close(fd);
  return values;
}

TEST(ReadNumber, NumbersSplitAcrossReads) {
  const std::string text = "  12 -345+6\t-2147483648 2147483647 7x";
  const std::vector<std::int32_t> whole = {12, -345, 6, -2147483647 - 1, 2147483647, 7};
  for (const std::size_t chunk : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{7}, std::size_t{1000}})
    EXPECT_EQ(readAllThroughDescriptor(text, chunk), whole) << "chunk " << chunk;
}

// Reads the whole of `in`, whose bytes are `text`, against the reference: the
// same status, value and next byte for every read, read on past every number
// out of range and, a byte at a time, past every bad token. `at` tells where
// in the text the reader stands.
template <class Position>
void readsAsTheReference(const std::string& text, Input& in, Position at) {
  std::size_t next = 0;
  for (;;) {
    const treetest::reference::NumberRead expected = treetest::reference::readNumber(text, next);
    const ReadResult read = readNumber(in);
    ASSERT_EQ(read.status, expected.status) << "read at " << next;
    if (read.status == ReadStatus::Number) {
      ASSERT_EQ(read.value, expected.value) << "read at " << next;
    }
    ASSERT_EQ(at(in), expected.next) << "read at " << next;
    next = expected.next;
    if (read.status == ReadStatus::End) return;
    if (read.status == ReadStatus::BadToken && next < text.size()) {
      ++in.cur;
      ++next;
    }
  }
}

// The text in a heap block of its own size, so that the sanitizers catch a
// read of one byte past it.
std::unique_ptr<char[]> exactCopy(const std::string& text) {
  auto copy = std::make_unique<char[]>(text.size());
  std::copy(text.begin(), text.end(), copy.get());
  return copy;
}

// Calls check(text, bytes) for random texts of `pieces` pieces rich in edges,
// `bytes` each text's exact copy.
template <class Check>
void forEdgyTexts(std::uint32_t seed, int pieces, Check check) {
  std::mt19937 random(seed);
  for (int round = 0; round < 200; ++round) {
    const std::string text = treetest::reference::edgyNumbers(random, pieces);
    SCOPED_TRACE("text " + treetest::quoted(text));
    check(text, exactCopy(text).get());
  }
}

// Texts rich in edges, read from memory and through descriptors whose reads
// end the bytes at hand at every offset within and around a number, so that
// both the reading a word at a time and the byte-by-byte reading it falls
// back on meet every case, and the switch between them falls everywhere.
TEST(ReadNumber, AgreesWithTheReferenceWhereverTheBytesAtHandEnd) {
  forEdgyTexts(20261225, 60, [](const std::string& text, const char* bytes) {
    Input fromMemory = inputFromString({bytes, text.size()});
    readsAsTheReference(text, fromMemory, [&](const Input& in) { return static_cast<std::size_t>(in.cur - bytes); });
    for (std::size_t chunk = 1; chunk <= kWideSpan + 3; ++chunk) {
      SCOPED_TRACE("reads of " + std::to_string(chunk) + " bytes");
      const int fd = ::memfd_create("input", MFD_CLOEXEC);
      ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
      ::lseek(fd, 0, SEEK_SET);
      Input fromDescriptor = inputFromDescriptor(fd);
      fromDescriptor.chunk = chunk;
      readsAsTheReference(text, fromDescriptor, [](const Input& in) {
        return static_cast<std::size_t>(in.bufferAt + (in.cur - in.buffer.get()));
      });
      ::close(fd);
    }
  });
}

// What the read-ahead takes from the bytes at hand, with their end at every
// offset after each read's start: exactly the numbers the reference reads
// whole before that end, of at most ten digits and in range, and nothing else.
TEST(BufferedNumber, TakesWhatEndsBeforeTheBytesAtHandWhereverTheyEnd) {
  forEdgyTexts(20261226, 40, [](const std::string& text, const char* bytes) {
    for (std::size_t at = 0; at < text.size();) {
      const treetest::reference::NumberRead read = treetest::reference::readNumber(text, at);
      for (std::size_t end = at; end <= text.size() && end <= at + 2 * kWideSpan; ++end) {
        std::int32_t value = 0;
        const char* const after = bufferedNumber(bytes + at, bytes + end, value);
        const bool whole = read.status == ReadStatus::Number && read.digits <= 10 && read.next < end;
        ASSERT_EQ(after != nullptr, whole) << "read at " << at << ", bytes at hand up to " << end;
        if (!whole) continue;
        EXPECT_EQ(after - bytes, static_cast<std::ptrdiff_t>(read.next));
        EXPECT_EQ(value, read.value);
      }
      at = read.next + (read.status == ReadStatus::BadToken ? 1 : 0);
    }
  });
}

// A signal may come at any instruction, and its handler gives the input back.
// Wherever the reader stands then, even after a refill has replaced the
// bytes the last number was in, or with a read made that is not yet counted,
// the offset goes to just after the last value handed on.
TEST(GiveBackUnread, GoesJustAfterTheLastNumberWhereverTheReaderStands) {
  const std::string text = "12 345 678 0 rest";
  const int fd = ::memfd_create("input", 0);
  ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  ::lseek(fd, 0, SEEK_SET);
  Input in = inputFromDescriptor(fd);
  in.chunk = 4;
  const auto givenBackTo = [&] {
    const off_t reached = ::lseek(fd, 0, SEEK_CUR);
    giveBackUnread(in);
    const off_t offset = ::lseek(fd, 0, SEEK_CUR);
    ::lseek(fd, reached, SEEK_SET);
    return offset;
  };
  EXPECT_EQ(givenBackTo(), 0);
  std::int32_t value = 0;
  ASSERT_TRUE(nextBeforeZero(in, value, false, 0));  // "12 3" at hand
  ASSERT_EQ(value, 12);
  EXPECT_EQ(givenBackTo(), 2);
  // Reading 345: " 3" passed over, then the refill that brings "45 6".
  in.cur = in.end;
  ASSERT_TRUE(refill(in));
  EXPECT_EQ(givenBackTo(), 2);
  // The next refill's read has returned, and nothing is counted yet.
  char taken[3];
  ASSERT_EQ(::read(fd, taken, sizeof taken), 3);
  EXPECT_EQ(givenBackTo(), 2);
  ::close(fd);
}

struct ListRun {
  std::vector<std::int32_t> values;
  std::string problem;
  std::size_t unread;  // bytes the reader left alone
};

ListRun untilZero(const std::string& text, bool stopOnBadToken = false) {
  Input in = inputFromString(text);
  ListRun run;
  readUntilZero(
      in, [&](std::int32_t v) { run.values.push_back(v); }, stopOnBadToken);
  run.problem = in.problem;
  run.unread = static_cast<std::size_t>(in.end - in.cur);
  EXPECT_EQ(in.handedOn, in.cur) << "the give-back point is not where the reading stopped";
  return run;
}

ListRun counted(const std::string& text) {
  Input in = inputFromString(text);
  ListRun run;
  readCounted(in, [&](std::int32_t v) { run.values.push_back(v); });
  run.problem = in.problem;
  run.unread = static_cast<std::size_t>(in.end - in.cur);
  EXPECT_EQ(in.handedOn, in.cur) << "the give-back point is not where the reading stopped";
  return run;
}

using Values = std::vector<std::int32_t>;

std::string repeated(const std::string& piece, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

// Words that end a list, each as its message quotes it: its first 24 bytes,
// made visible, then "..." where it goes on. An escaped byte is still one
// byte of the word, however long its escape.
struct QuotedWord {
  std::string word;
  std::string quote;
};

const std::vector<QuotedWord>& quotedWords() {
  static const std::vector<QuotedWord> words = {
      {"x", "x"},
      {"+", "+"},
      {"abcdefghij", "abcdefghij"},
      {"abcdefghijklmnopqrstuvwx", "abcdefghijklmnopqrstuvwx"},
      {"abcdefghijklmnopqrstuvwxy", "abcdefghijklmnopqrstuvwx..."},
      {std::string(24, '\0'), repeated("\\x00", 24)},
      {std::string(25, '\0'), repeated("\\x00", 24) + "..."},
      {std::string(40, '\0'), repeated("\\x00", 24) + "..."},
      {std::string(30, '\''), repeated("\\'", 24) + "..."},
      {std::string(24, '\\'), repeated("\\\\", 24)},
      {std::string(25, '\\'), repeated("\\\\", 24) + "..."},
      {std::string(30, '\xff'), repeated("\\xff", 24) + "..."},
      // A sign is the word's first byte.
      {"-" + std::string(23, '\x80'), "-" + repeated("\\x80", 23)},
      {"-" + std::string(24, '\x80'), "-" + repeated("\\x80", 23) + "..."},
      {"+it's\\" + std::string(20, '\x01'), "+it\\'s\\\\" + repeated("\\x01", 18) + "..."},
  };
  return words;
}

// What is after the word: more of the list, or the end of the input.
const std::vector<std::string> kAfterWord = {" 7 0", ""};

// Where a word starts after "1 ", past the sign that the read took.
off_t wordOffset(const std::string& word) { return word[0] == '-' || word[0] == '+' ? 3 : 2; }

TEST(QuotedWord, FirstBytesOfTheWordThenAMarker) {
  for (const QuotedWord& row : quotedWords()) {
    for (const std::string& after : kAfterWord) {
      SCOPED_TRACE("word " + treetest::quoted(row.word) + " then " + treetest::quoted(after));
      const ListRun run = untilZero("1 " + row.word + after);
      EXPECT_EQ(run.values, Values{1});
      EXPECT_EQ(run.problem, "not a number: '" + row.quote + "' (after 1 value)");
    }
  }
}

// A file read in chunks that end `split` bytes into the word: the quote reads
// on into the next chunks, and the offset is given back to the word's start
// all the same, as it is where the word is whole in one read.
TEST(QuotedWord, WordSplitByAReadIsReadOnAndGivenBack) {
  for (const QuotedWord& row : quotedWords()) {
    for (const std::string& after : kAfterWord) {
      const std::string text = "1 " + row.word + after;
      for (std::size_t split = 1; split <= 25; ++split) {
        SCOPED_TRACE("word " + treetest::quoted(row.word) + " then " + treetest::quoted(after) + ", split after " +
                     std::to_string(split) + " bytes");
        const int fd = ::memfd_create("input", 0);
        ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
        ::lseek(fd, 0, SEEK_SET);
        Input in = inputFromDescriptor(fd);
        in.chunk = 2 + split;
        Values values;
        readUntilZero(in, [&](std::int32_t v) { values.push_back(v); });
        EXPECT_EQ(values, Values{1});
        EXPECT_EQ(in.problem, "not a number: '" + row.quote + "' (after 1 value)");
        giveBackUnread(in);
        EXPECT_EQ(::lseek(fd, 0, SEEK_CUR), wordOffset(row.word));
        ::close(fd);
      }
    }
  }
}

// A pipe where the word arrives in two writes, the second made (and the pipe
// closed) once the reader has handed on the value before the word. The quote
// reads on as far as it needs and no further: what is left in the pipe shows
// where it stopped.
TEST(QuotedWord, WordSplitByAPipeWriteIsReadOnAsFarAsTheQuoteNeeds) {
  struct Row {
    std::string what;
    std::string first;   // in the pipe before the list is read
    std::string second;  // written after the value 1 is handed on
    std::size_t chunk;
    bool stopOnBadToken;
    std::string problem;
    std::string left;  // in the pipe after the list, once the writer has closed it
  };
  const std::string after = " (after 1 value)";
  const std::vector<Row> rows = {
      {"a long word", "1 abc", "defghijklmnopqrstuvwxyz0123456789 rest", 0, false,
       "not a number: 'abcdefghijklmnopqrstuvwx...'" + after, "z0123456789 rest"},
      {"a long word, a byte per read", "1 abc", "defghijklmnopqrstuvwxyz0123456789 rest", 1, false,
       "not a number: 'abcdefghijklmnopqrstuvwx...'" + after, "z0123456789 rest"},
      {"a short word, a byte per read", "1 abc", "de 9 0", 1, false, "not a number: 'abcde'" + after, "9 0"},
      {"24 bytes, then one more", "1 abcdefghijklmnopqrstuvwx", "y z", 0, false,
       "not a number: 'abcdefghijklmnopqrstuvwx...'" + after, " z"},
      {"24 bytes, then white space", "1 abcdefghijklmnopqrstuvwx", " 5", 0, false,
       "not a number: 'abcdefghijklmnopqrstuvwx'" + after, "5"},
      {"a sign, then the word", "1 -\x01", "\x02 5", 1, false, "not a number: '-\\x01\\x02'" + after, "5"},
      {"the end of the input", "1 abc", "", 0, false, "not a number: 'abc'" + after, ""},
      // A word that ends the list quietly is not quoted, so not read on.
      {"a word ending the list quietly", "1 abc", "defgh 9 0", 0, true, "", "defgh 9 0"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    int fds[2] = {-1, -1};
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    ASSERT_EQ(::write(fds[1], row.first.data(), row.first.size()), static_cast<ssize_t>(row.first.size()));
    Input in = inputFromDescriptor(fds[0]);
    in.chunk = row.chunk;
    Values values;
    const auto insert = [&](std::int32_t v) {
      values.push_back(v);
      ASSERT_EQ(::write(fds[1], row.second.data(), row.second.size()), static_cast<ssize_t>(row.second.size()));
      ::close(fds[1]);
    };
    readUntilZero(in, insert, row.stopOnBadToken);
    EXPECT_EQ(values, Values{1});
    EXPECT_EQ(in.problem, row.problem);
    EXPECT_EQ(treetest::readToEnd(fds[0]), row.left);
    ::close(fds[0]);
  }
}

// A read that fails while the quote reads on ends the word there: the list
// still ended at the word, not at the failed read.
TEST(QuotedWord, ReadErrorWhileReadingOnEndsTheWord) {
  int fds[2] = {-1, -1};
  ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
  const std::string text = "1 abc";
  ASSERT_EQ(::write(fds[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
  const int directory = ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(directory, 0);
  Input in = inputFromDescriptor(fds[0]);
  // Once the value before the word is handed on, the input is a descriptor
  // whose every read fails (EISDIR).
  readUntilZero(in, [&](std::int32_t) { in.fd = directory; });
  EXPECT_EQ(in.problem, "not a number: 'abc' (after 1 value)");
  ::close(directory);
  ::close(fds[0]);
  ::close(fds[1]);
}

TEST(ReadUntilZero, EndsAtTheValueZero) {
  EXPECT_EQ(untilZero("0").values, Values{});
  const ListRun afterZero = untilZero("4 0 9");
  EXPECT_EQ(afterZero.values, Values{4});
  EXPECT_EQ(afterZero.problem, "");
  EXPECT_EQ(afterZero.unread, 2U);  // " 9" stays unread
  for (const char* zero : {"-0", "+0", "00"}) EXPECT_EQ(untilZero(std::string("5 ") + zero + " 6").values, Values{5});
  EXPECT_EQ(untilZero("3-1 0").values, (Values{3, -1}));
  EXPECT_EQ(untilZero("100 10 0").values, (Values{100, 10}));  // zero keys are ordinary values
}

TEST(ReadUntilZero, StopOnBadTokenEndsQuietly) {
  for (const char* text : {"5 7 x 3 0", "5 7x 3 0"}) {
    const ListRun run = untilZero(text, true);
    EXPECT_EQ(run.values, (Values{5, 7}));
    EXPECT_EQ(run.problem, "");
  }
  // The end of the input or an out-of-range number is still an early end.
  EXPECT_EQ(untilZero("5 7", true).problem, "input ended before the terminating 0 (after 2 values)");
  EXPECT_EQ(untilZero("5 3000000000 0", true).problem, "number out of range: 3000000000 (after 1 value)");
}

TEST(ReadUntilZero, EarlyEndsAreRecorded) {
  struct Row {
    std::string text;
    Values values;
    std::string problem;
  };
  const std::vector<Row> rows = {
      {"", {}, "input ended before the terminating 0 (after 0 values)"},
      {"1 2 3", {1, 2, 3}, "input ended before the terminating 0 (after 3 values)"},
      {"1 x 0", {1}, "not a number: 'x' (after 1 value)"},
      {"1 2 -", {1, 2}, "not a number: '-' (after 2 values)"},
      {"4 -9999999999 0", {4}, "number out of range: -9999999999 (after 1 value)"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE("text \"" + row.text + "\"");
    const ListRun run = untilZero(row.text);
    EXPECT_EQ(run.values, row.values);
    EXPECT_EQ(run.problem, row.problem);
  }
}

TEST(ReadCounted, ReadsExactlyTheCount) {
  const ListRun run = counted("2 5 7 9");
  EXPECT_EQ(run.values, (Values{5, 7}));
  EXPECT_EQ(run.problem, "");
  EXPECT_EQ(run.unread, 2U);
  EXPECT_EQ(counted("-3 1 2").values, Values{});
  EXPECT_EQ(counted("-3 1 2").problem, "");
  EXPECT_EQ(counted("0").values, Values{});
  EXPECT_EQ(counted("1 0").values, Values{0});  // 0 is an ordinary counted value
}

TEST(ReadCounted, EarlyEndsAreRecorded) {
  EXPECT_EQ(counted("").problem, "input ended before the count (after 0 values)");
  EXPECT_EQ(counted("x").problem, "not a number: 'x' (after 0 values)");
  EXPECT_EQ(counted("5 1 2 3").problem, "expected 5 values, input ended (after 3 values)");
  EXPECT_EQ(counted("1").problem, "expected 1 value, input ended (after 0 values)");
  EXPECT_EQ(counted("3 1 + 2").problem, "not a number: '+' (after 1 value)");
  // A huge count costs nothing up front: the list simply ends early.
  const ListRun huge = counted("2147483647 1 2 3");
  EXPECT_EQ(huge.values, (Values{1, 2, 3}));
  EXPECT_EQ(huge.problem, "expected 2147483647 values, input ended (after 3 values)");
}

// What ends a run while it handles a value: memory gone, a failed write.
struct EndedWhileHandling {};

// A list of values of every width, signs, leading zeros and runs of white
// space, read through a descriptor that hands over `chunk` bytes a read, by
// `read`, which is given an insert that ends the run at value `failing`; then
// the input is given back, twice, as a new-handler and a signal could. Returns
// the offset the descriptor is left at.
template <class Read>
off_t givenBackAfter(const std::string& text, std::size_t chunk, std::size_t failing, Read read) {
  const int fd = ::memfd_create("input", 0);
  EXPECT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  ::lseek(fd, 0, SEEK_SET);
  Input in = inputFromDescriptor(fd);
  in.chunk = chunk;
  std::size_t seen = 0;
  try {
    read(in, [&](std::int32_t) {
      if (seen++ == failing) throw EndedWhileHandling{};
    });
    ADD_FAILURE() << "the run did not end";
  } catch (const EndedWhileHandling&) {
  }
  giveBackUnread(in);
  giveBackUnread(in);
  const off_t offset = ::lseek(fd, 0, SEEK_CUR);
  ::close(fd);
  return offset;
}

// However the reads split the text, a run that ends while it handles a value
// leaves the input just after that value, where "%d" reading value by value
// would have left it: the values before it are used, the rest is not.
TEST(GiveBackUnread, ARunEndedWhileHandlingAValueLeavesTheInputJustAfterIt) {
  const std::string values = "11  -222\t+33\n\n 4444 0055   6 -2147483648\r\n 2147483647\v7";
  struct Form {
    std::string name;
    std::string text;
    std::function<void(Input&, const std::function<void(std::int32_t)>&)> read;
  };
  const std::vector<Form> forms{
      {"until zero", values + "  0 9 9", [](Input& in, const auto& insert) { readUntilZero(in, insert); }},
      {"counted", "9 " + values + " 9 9", [](Input& in, const auto& insert) { readCounted(in, insert); }},
  };
  for (const Form& form : forms) {
    // Just after each value, where the reader stands as it hands the value on.
    std::vector<off_t> after;
    Input whole = inputFromString(form.text);
    form.read(whole, [&](std::int32_t) { after.push_back(whole.cur - form.text.data()); });
    ASSERT_EQ(after.size(), 9u);
    for (std::size_t failing = 0; failing < after.size(); ++failing)
      for (const std::size_t chunk : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{7}, std::size_t{0}})
        EXPECT_EQ(givenBackAfter(form.text, chunk, failing, form.read), after[failing])
            << form.name << ", chunk " << chunk << ", ended at value " << failing;
  }
}

}  // namespace
