// Reading in batches against reading value by value: the same list, the same
// early-end problem, the same bytes taken, through memory and through real
// descriptors whose reads split numbers anywhere; a batch never waits for
// bytes that have not arrived; and a run that ends while it handles a value
// leaves the input where value-by-value reading would.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>
#include <cstdint>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "toolkit/run/input.h"
#include "toolkit/run/read_ahead.h"

namespace {

using namespace tree;

constexpr std::size_t kCapacity = 4;

struct ListRun {
  std::vector<std::int32_t> values;
  std::string problem;
  off_t offset = 0;  // where the descriptor was left, after giving back what was not used
};

template <class Read>
ListRun throughDescriptor(const std::string& text, std::size_t chunk, Read read) {
  const int fd = ::memfd_create("input", 0);
  EXPECT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  ::lseek(fd, 0, SEEK_SET);
  Input in = inputFromDescriptor(fd);
  in.chunk = chunk;
  ListRun run;
  read(in, run.values);
  giveBackUnread(in);
  run.problem = in.problem;
  run.offset = ::lseek(fd, 0, SEEK_CUR);
  ::close(fd);
  return run;
}

// Random text of numbers, signs, words, zeros and every kind of white space,
// with values at the edges of the range.
std::string randomText(std::mt19937& random) {
  const std::vector<std::string> pieces = {"1",  "-7",         "+12",         "0",          "00042",       "-0",   "x",
                                           "-",  "+",          " ",           "\t",         "\n",          "\v\f", "\r",
                                           "  ", "2147483647", "-2147483648", "2147483648", "99999999999", "5x"};
  std::string text;
  const int length = static_cast<int>(random() % 40);
  for (int i = 0; i < length; ++i) {
    text += pieces[random() % pieces.size()];
    if (random() % 3 != 0) text += ' ';
  }
  return text;
}

// A handler that hands on each value of the batch and keeps it.
void collect(const Batch<kCapacity>& batch, std::vector<std::int32_t>& values) {
  for (int i = 0; i < batch.count; ++i) {
    batch.handOn(i);
    values.push_back(batch.values[i]);
  }
}

TEST(ReadUntilZeroInBatches, ReadsWhatReadingValueByValueReads) {
  std::mt19937 random(1923);
  for (int round = 0; round < 3000; ++round) {
    const std::string text = randomText(random);
    for (const bool stopOnBadToken : {false, true}) {
      const auto byValue = [stopOnBadToken](Input& in, std::vector<std::int32_t>& values) {
        readUntilZero(
            in, [&](std::int32_t v) { values.push_back(v); }, stopOnBadToken);
      };
      const auto inBatches = [stopOnBadToken](Input& in, std::vector<std::int32_t>& values) {
        readUntilZeroInBatches<kCapacity>(
            in, [&](Batch<kCapacity>& batch) { collect(batch, values); }, stopOnBadToken);
      };
      for (const std::size_t chunk : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{7}, std::size_t{0}}) {
        SCOPED_TRACE("text \"" + text + "\", chunk " + std::to_string(chunk) + (stopOnBadToken ? ", words end" : ""));
        const ListRun expected = throughDescriptor(text, chunk, byValue);
        const ListRun batched = throughDescriptor(text, chunk, inBatches);
        ASSERT_EQ(batched.values, expected.values);
        ASSERT_EQ(batched.problem, expected.problem);
        ASSERT_EQ(batched.offset, expected.offset);
      }
    }
  }
}

// A writer that sends a few values and then waits until they are handled:
// were a batch to wait for more input, the run would stall here.
TEST(ReadUntilZeroInBatches, HandsOnWhatHasArrivedWithoutWaitingForMore) {
  int data[2];
  int handled[2];
  ASSERT_EQ(::pipe(data), 0);
  ASSERT_EQ(::pipe(handled), 0);
  bool seenInTime = false;
  std::thread writer([&] {
    const std::string first = "5 6 7 ";
    EXPECT_EQ(::write(data[1], first.data(), first.size()), static_cast<ssize_t>(first.size()));
    pollfd ready{handled[0], POLLIN, 0};
    // Only a failure waits this long; the reader answers at once.
    seenInTime = ::poll(&ready, 1, 60'000) == 1;
    const std::string rest = "8 0 ";
    EXPECT_EQ(::write(data[1], rest.data(), rest.size()), static_cast<ssize_t>(rest.size()));
    ::close(data[1]);
  });
  Input in = inputFromDescriptor(data[0]);
  std::vector<std::int32_t> values;
  readUntilZeroInBatches<kCapacity>(in, [&](Batch<kCapacity>& batch) {
    collect(batch, values);
    if (values == std::vector<std::int32_t>{5, 6, 7}) {
      EXPECT_EQ(::write(handled[1], "!", 1), 1);
    }
  });
  writer.join();
  EXPECT_TRUE(seenInTime);
  EXPECT_EQ(values, (std::vector<std::int32_t>{5, 6, 7, 8}));
  EXPECT_EQ(in.problem, "");
  for (const int fd : {data[0], handled[0], handled[1]}) ::close(fd);
}

// What ends a run while it handles a value: memory gone, a failed write.
struct EndedWhileHandling {};

// A run that ends while it handles its k-th value gives the input back from
// just after that value, as value-by-value reading leaves it, though a batch
// has taken values past it: on random text through descriptors whose reads
// split it anywhere, so that the values taken ahead and the place to give
// back from lie in different fills of the buffer.
TEST(ReadUntilZeroInBatches, ARunEndedWhileHandlingAValueGivesBackWhatFollowsIt) {
  std::mt19937 random(2718);
  for (int round = 0; round < 300; ++round) {
    const std::string text = randomText(random);
    for (const bool stopOnBadToken : {false, true}) {
      // Where the reader stands just after each value, as it hands the value on.
      std::vector<off_t> after;
      Input whole = inputFromString(text);
      readUntilZero(
          whole, [&](std::int32_t) { after.push_back(whole.cur - text.data()); }, stopOnBadToken);
      for (std::size_t failing = 0; failing < after.size(); ++failing) {
        const auto byValue = [&](Input& in, std::vector<std::int32_t>& values) {
          try {
            readUntilZero(
                in,
                [&](std::int32_t v) {
                  if (values.size() == failing) throw EndedWhileHandling{};
                  values.push_back(v);
                },
                stopOnBadToken);
          } catch (const EndedWhileHandling&) {
            return;
          }
          ADD_FAILURE() << "the run did not end";
        };
        const auto inBatches = [&](Input& in, std::vector<std::int32_t>& values) {
          try {
            readUntilZeroInBatches<kCapacity>(
                in,
                [&](Batch<kCapacity>& batch) {
                  for (int i = 0; i < batch.count; ++i) {
                    batch.handOn(i);
                    if (values.size() == failing) throw EndedWhileHandling{};
                    values.push_back(batch.values[i]);
                  }
                },
                stopOnBadToken);
          } catch (const EndedWhileHandling&) {
            return;
          }
          ADD_FAILURE() << "the run did not end";
        };
        for (const std::size_t chunk : {std::size_t{1}, std::size_t{2}, std::size_t{5}, std::size_t{0}}) {
          SCOPED_TRACE("text \"" + text + "\", chunk " + std::to_string(chunk) + ", ended at value " +
                       std::to_string(failing) + (stopOnBadToken ? ", words end" : ""));
          const ListRun expected = throughDescriptor(text, chunk, byValue);
          const ListRun batched = throughDescriptor(text, chunk, inBatches);
          ASSERT_EQ(expected.values.size(), failing);
          ASSERT_EQ(expected.offset, after[failing]);
          ASSERT_EQ(batched.values, expected.values);
          ASSERT_EQ(batched.offset, expected.offset);
        }
      }
    }
  }
}

}  // namespace
