// The lockstep of fast/lockstep.h and its users' pacing: the descents in
// lockstep read and note what the plain descent does, the gate keeps the way
// its trials time faster, trial by trial and judged by their two times, and
// the digit programs' own-key groups descend, and are timed, batch by batch
// as the gate says. None of this shows in a tree: a wrong gate or a descent
// that touches the wrong records only loses speed. What does show, a way
// found ahead taken when it no longer leads, is checked against the descent.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "tests/support/lists.h"
#include "toolkit/avl/links.h"
#include "toolkit/fast/fingers.h"
#include "toolkit/fast/lockstep.h"
#include "toolkit/fast/test_hooks.h"
#include "toolkit/run/input.h"
#include "toolkit/run/read_ahead.h"
#include "toolkit/tree/keyed_node.h"
#include "toolkit/tree/order.h"

namespace {

using namespace tree;

// A record whose key reads are noted, in the order they are made.
struct NotedRecord {
  std::int32_t val;
  NotedRecord* left;
  NotedRecord* right;
};

std::vector<const NotedRecord*> keyReads;

// The customisation point of avl/links.h, found by argument-dependent lookup.
std::int32_t entryKey(const NotedRecord& record, const KeyOrder& order) {
  keyReads.push_back(&record);
  return keyOf(order, record.val);
}

// The records whose keys were read since the last call, as a sorted list.
std::vector<const NotedRecord*> takeKeyReads() {
  std::vector<const NotedRecord*> reads;
  reads.swap(keyReads);
  std::sort(reads.begin(), reads.end());
  return reads;
}

// Every lockstep descent of a tree of small keys, ties and keys past both
// ends among them, under each kind of order: a descent that keeps its way
// notes the plain descent's way (records, sides, depth, refusal), and each,
// keeping it or not, reads the keys of the same records.
TEST(LockstepDescents, ReadAndNoteWhatThePlainDescentDoes) {
  const KeyOrder orders[] = {
      {Value, Direction::Ascending, TieSide::TieReject},
      {Value, Direction::Ascending, TieSide::TieLeft},
      {Value, Direction::Descending, TieSide::TieRight},
      {digitSum(DigitSumRule::Signed), Direction::Ascending, TieSide::TieRight},
  };
  std::mt19937 random(31);
  for (const KeyOrder& order : orders) {
    SCOPED_TRACE("order " + std::to_string(static_cast<int>(order.tieSide)) + "/" +
                 std::to_string(static_cast<int>(order.direction)));
    std::vector<NotedRecord> records(400);
    NotedRecord* root = nullptr;
    std::size_t used = 0;
    for (const std::int32_t v : treetest::drawnValues(random, -300, 300, 400)) {
      Way<NotedRecord> way;
      if (!descend(root, keyOf(order, v), order, way)) continue;
      records[used] = {v, nullptr, nullptr};
      endLink(root, way) = &records[used++];
    }
    constexpr std::size_t kCount = 48;
    const std::vector<std::int32_t> values = treetest::drawnValues(random, -400, 400, static_cast<int>(kCount));
    std::vector<Way<NotedRecord>> plain(kCount);
    takeKeyReads();
    for (std::size_t i = 0; i < kCount; ++i) descend(root, keyOf(order, values[i]), order, plain[i]);
    const std::vector<const NotedRecord*> plainReads = takeKeyReads();

    std::vector<Way<NotedRecord>> ways(kCount);
    LockstepDescent<NotedRecord, Way<NotedRecord>*> traced[kCount];
    for (std::size_t i = 0; i < kCount; ++i) traced[i] = {root, keyOf(order, values[i]), &ways[i]};
    descendInLockstep(traced, static_cast<int>(kCount), order);
    EXPECT_EQ(takeKeyReads(), plainReads) << "noting the ways";
    for (std::size_t i = 0; i < kCount; ++i) {
      SCOPED_TRACE("value " + std::to_string(values[i]));
      ASSERT_EQ(ways[i].depth, plain[i].depth);
      EXPECT_EQ(ways[i].refused, plain[i].refused);
      for (int level = 0; level < plain[i].depth; ++level) {
        EXPECT_EQ(ways[i].nodes[level], plain[i].nodes[level]) << "at level " << level;
        EXPECT_EQ(ways[i].sides[level], plain[i].sides[level]) << "at level " << level;
      }
    }

    LockstepDescent<const NotedRecord> touching[kCount];
    for (std::size_t i = 0; i < kCount; ++i) touching[i] = {root, keyOf(order, values[i]), {}};
    descendInLockstep(touching, static_cast<int>(kCount), order);
    EXPECT_EQ(takeKeyReads(), plainReads) << "touching only";
  }
}

// A clock that moves only when a test moves it, and counts its readings.
struct TestClock {
  using duration = std::chrono::nanoseconds;
  using time_point = std::chrono::time_point<TestClock>;
  static inline time_point current{};
  static inline int readings = 0;
  static time_point now() {
    ++readings;
    return current;
  }
};

// The gate's decisions, batch by batch, where `cost(batch, ahead)` says how
// long a full batch takes with the prefetch or without: whether each batch
// fetched ahead.
template <class Cost>
std::vector<bool> gateDecisions(int count, Cost cost) {
  BasicPrefetchGate<TestClock> gate;
  std::vector<bool> ahead;
  for (int batch = 0; batch < count; ++batch) {
    ahead.push_back(gate.begin(true));
    TestClock::current += cost(batch, ahead.back());
    gate.end(true);
  }
  return ahead;
}

// How many of the decisions from `first` to `last` (excluded) fetched ahead.
int aheadBetween(const std::vector<bool>& ahead, int first, int last) {
  return static_cast<int>(std::count(ahead.begin() + first, ahead.begin() + last, true));
}

// The gate keeps whichever way its trials time faster: the other runs only in
// trials, which grow rare; a change of speed is followed; and one slow batch
// alone changes nothing.
TEST(PrefetchGate, KeepsTheWayItsTrialsTimeFaster) {
  using std::chrono::microseconds;
  constexpr int kBatches = 20000;
  const auto lockstepFaster = [](int, bool ahead) { return microseconds(ahead ? 10 : 20); };
  const auto plainFaster = [](int, bool ahead) { return microseconds(ahead ? 20 : 10); };
  // Trials come at least every 1024 batches, two batches each.
  const int fewest = kBatches - 2 * (kBatches / 64);
  EXPECT_GT(aheadBetween(gateDecisions(kBatches, lockstepFaster), 0, kBatches), fewest);
  EXPECT_LT(aheadBetween(gateDecisions(kBatches, plainFaster), 0, kBatches), kBatches - fewest);

  const auto changing = [](int batch, bool ahead) {
    return batch < kBatches / 2 ? microseconds(ahead ? 10 : 20) : microseconds(ahead ? 20 : 10);
  };
  const std::vector<bool> followed = gateDecisions(kBatches, changing);
  EXPECT_GT(aheadBetween(followed, 0, kBatches / 2), kBatches / 2 - kBatches / 64);
  // The first trial after the change comes within 1024 batches and switches.
  EXPECT_LT(aheadBetween(followed, kBatches / 2 + 1100, kBatches), kBatches / 64);

  // The first trial with the prefetch is slowed by something else: the trial
  // is run again and the way stays, so nothing but the trials runs without.
  const auto interrupted = [](int batch, bool ahead) { return microseconds(batch == 1 ? 1000 : ahead ? 10 : 20); };
  EXPECT_GE(aheadBetween(gateDecisions(200, interrupted), 0, 200), 200 - 4);
}

// What the gate did with each full batch: whether it was a trial, which
// alone reads the clock, and whether it descended in lockstep.
struct GateStep {
  bool trial;
  bool ahead;
};

// The first of each trial's two batches, and every place where the gate
// broke its rules: a trial not run as one batch without the lockstep and the
// next with it, a batch outside trials not run the way in force (the
// lockstep before `offFrom`, plain descents from there), or, with `short`
// batches run before each full one, a short batch that read the clock or
// went against the way in force.
struct GateRun {
  std::vector<int> trialStarts;
  std::vector<std::string> faults;
};

template <class Cost>
GateRun runGate(int count, Cost cost, bool shortBatches, int offFrom) {
  BasicPrefetchGate<TestClock> gate;
  GateRun run;
  const auto fault = [&run](int batch, const char* what) {
    run.faults.push_back("batch " + std::to_string(batch) + ": " + what);
  };
  std::vector<GateStep> steps;
  for (int batch = 0; batch < count; ++batch) {
    const bool inForce = batch < offFrom;
    if (shortBatches) {
      const int before = TestClock::readings;
      if (gate.begin(false) != inForce) fault(batch, "a short batch against the way in force");
      TestClock::current += std::chrono::microseconds(1);
      gate.end(false);
      if (TestClock::readings != before) fault(batch, "a short batch read the clock");
    }
    const int before = TestClock::readings;
    const bool ahead = gate.begin(true);
    const bool trial = TestClock::readings != before;
    TestClock::current += cost(batch, ahead);
    gate.end(true);
    steps.push_back({trial, ahead});
    if (!trial && ahead != inForce) fault(batch, "against the way in force");
  }
  for (std::size_t batch = 0; batch < steps.size(); ++batch) {
    if (!steps[batch].trial) continue;
    run.trialStarts.push_back(static_cast<int>(batch));
    if (batch + 1 == steps.size()) break;
    if (steps[batch].ahead || !steps[batch + 1].trial || !steps[batch + 1].ahead)
      fault(static_cast<int>(batch), "a trial not run plain, then in lockstep");
    ++batch;
  }
  return run;
}

// The gate trial by trial. A trial that agrees with the way in force makes
// the next one come twice as late, up to every 1024 batches; one that goes
// against it is run again at once, and the way changes only when the repeat
// agrees, after which trials come every 64 batches and grow rarer again; a
// repeat that agrees with the way in force clears the doubt, so that the
// next trial against it is repeated too. Short batches neither are trials
// nor count towards the next.
TEST(PrefetchGate, TrialByTrial) {
  using std::chrono::microseconds;
  constexpr int kBatches = 4000;
  constexpr int kNever = INT_MAX;
  using Cost = microseconds (*)(int, bool);
  struct Row {
    const char* name;
    Cost cost;
    bool shortBatches;
    std::vector<int> trialStarts;
    int offFrom;
  };
  const Row rows[] = {
      {"the lockstep faster",
       [](int, bool ahead) { return microseconds(ahead ? 10 : 20); },
       false,
       {0, 128, 384, 896, 1920, 2944, 3968},
       kNever},
      {"plain descents faster",
       [](int, bool ahead) { return microseconds(ahead ? 20 : 10); },
       false,
       {0, 2, 66, 194, 450, 962, 1986, 3010},
       4},
      {"one slow batch in a trial",
       [](int batch, bool ahead) {
         return microseconds(batch == 1 ? 1000 : ahead ? 10 : 20);
       },
       false,
       {0, 2, 130, 386, 898, 1922, 2946, 3970},
       kNever},
      {"a slow batch in a trial, once and again after the repeat",
       [](int batch, bool ahead) {
         return microseconds(batch == 1 || batch == 131 ? 1000 : ahead ? 10 : 20);
       },
       false,
       {0, 2, 130, 132, 388, 900, 1924, 2948, 3972},
       kNever},
      {"plain descents faster from batch 1000",
       [](int batch, bool ahead) { return microseconds((batch < 1000) == ahead ? 10 : 20); },
       false,
       {0, 128, 384, 896, 1920, 1922, 1986, 2114, 2370, 2882, 3906},
       1924},
      {"the lockstep faster, with short batches between",
       [](int, bool ahead) { return microseconds(ahead ? 10 : 20); },
       true,
       {0, 128, 384, 896, 1920, 2944, 3968},
       kNever},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const GateRun run = runGate(kBatches, row.cost, row.shortBatches, row.offFrom);
    EXPECT_EQ(run.trialStarts, row.trialStarts);
    EXPECT_EQ(run.faults, std::vector<std::string>{});
  }
}

// One trial's two timed batches: the one run plain, then the one run in
// lockstep, in microseconds.
struct TrialTimes {
  int plain;
  int lockstep;
};

// What the gate made of each trial, read off the full batch after it: 'L' or
// 'P', the way it then runs, lockstep or plain; '?', a trial again at once.
// Batches outside trials take a microsecond.
std::string verdicts(const std::vector<TrialTimes>& trials) {
  BasicPrefetchGate<TestClock> gate;
  std::string said;
  std::size_t next = 0;  // the trial whose times the next trial batches take
  bool judged = false;   // a trial has just ended, its verdict not read yet
  while (said.size() < trials.size()) {
    const int before = TestClock::readings;
    const bool ahead = gate.begin(true);
    const bool trial = TestClock::readings != before;
    if (judged) said += trial ? '?' : ahead ? 'L' : 'P';
    judged = false;
    int micros = 1;
    if (trial && next < trials.size()) {
      micros = ahead ? trials[next].lockstep : trials[next].plain;
      if (ahead) judged = true, ++next;
    }
    TestClock::current += std::chrono::microseconds(micros);
    gate.end(true);
  }
  return said;
}

// The judge of each trial, from the lockstep in force at the start: a trial
// that agrees with the way in force keeps it; one against it is run again at
// once, and the way changes only when the repeat agrees with it; a repeat
// that goes back to the way in force clears the doubt, so that the next trial
// against it is run again too. Only a lockstep strictly faster counts as
// faster.
TEST(PrefetchGate, JudgesEachTrialByItsTwoTimes) {
  struct Row {
    const char* name;
    std::vector<TrialTimes> trials;
    const char* verdicts;
  };
  const Row rows[] = {
      {"the lockstep faster, kept", {{20, 10}, {20, 10}, {30, 29}}, "LLL"},
      {"plain faster once: tried again, then kept as it was", {{10, 20}, {20, 10}}, "?L"},
      {"plain faster twice: plain from then on", {{10, 20}, {10, 20}, {10, 20}}, "?PP"},
      {"back to the lockstep as it went", {{10, 20}, {10, 20}, {20, 10}, {20, 10}}, "?P?L"},
      {"a repeat that agrees clears the doubt", {{10, 20}, {20, 10}, {10, 20}, {20, 10}}, "?L?L"},
      {"equal times: the lockstep is not faster", {{15, 15}, {15, 15}}, "?P"},
      {"plain in force, equal times keep it", {{10, 20}, {10, 20}, {15, 15}}, "?PP"},
      {"one microsecond decides", {{10, 11}, {10, 11}, {11, 10}, {11, 10}}, "?P?L"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(verdicts(row.trials), row.verdicts);
  }
}

// A gate that answers from a script, one bit per batch, and notes how many
// values had gone in at each call and what it was told of the batch's size,
// so that a test sees which values each batch it would time spans. The
// builder keeps a copy of its gate, so what is noted is kept by the type.
struct NotingGate {
  static inline int inserted = 0;  // counted by the test
  static inline std::uint32_t script = 0;
  static inline std::vector<int> begins;
  static inline std::vector<int> ends;
  static inline std::vector<bool> fullAtBegin;
  static inline std::vector<bool> fullAtEnd;
  static void reset(std::uint32_t newScript) {
    inserted = 0;
    script = newScript;
    begins.clear();
    ends.clear();
    fullAtBegin.clear();
    fullAtEnd.clear();
  }
  bool begin(bool full) {
    begins.push_back(inserted);
    fullAtBegin.push_back(full);
    return (script >> ((begins.size() - 1) % 32) & 1U) != 0;
  }
  void end(bool full) {
    ends.push_back(inserted);
    fullAtEnd.push_back(full);
  }
};

// The own-key grouping asks the gate once a batch, before any of its
// insertions, and ends the batch after the last, so that a batch's time is
// that of its own insertions, each told whether the batch is full. Its own
// keys descend in lockstep only where the gate says so and the tree is not
// empty, and every one of them then goes in by its way or descends afresh.
// The input comes through a descriptor a few hundred bytes per read, so that
// batches run into the end of the bytes at hand and come out short.
TEST(OwnKeyGroups, DescendEachBatchAsTheGateSays) {
  static constexpr KeyOrder order{digitSum(DigitSumRule::StopAtZeroDigit), Direction::Ascending, TieSide::TieRight};
  std::mt19937 random(8);
  // Values below -9 are their own keys: every one descends in a group.
  constexpr int kValues = 2000;
  const std::vector<std::int32_t> values = treetest::drawnValues(random, INT_MIN, -200, kValues);
  const std::string text = treetest::listOf(ListForm::ZeroTerminated, values);
  for (const std::uint32_t script : {0xFFFFFFFFU, 0U, 0x9C3A5E61U}) {
    SCOPED_TRACE("script " + std::to_string(script));
    const hooks::ScopedGateMode timed(hooks::GateMode::Clock);
    const int fd = ::memfd_create("input", 0);
    ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ::lseek(fd, 0, SEEK_SET);
    Input in = inputFromDescriptor(fd);
    in.chunk = 333;
    Arena arena;
    KeyFingers<KeyedBalanceNode> fingers(arena);
    const auto leaf = [&fingers](std::int32_t v) {
      ++NotingGate::inserted;
      return keyedBalanceLeaf(fingers, v, order);
    };
    NotingGate::reset(script);
    const auto builder =
        std::make_unique<OwnKeyGroups<order, KeyedBalanceNode, decltype(leaf), kOwnKeyBatch, NotingGate>>(fingers,
                                                                                                          leaf);
    readUntilZeroInBatches<kOwnKeyBatch>(in, *builder);
    ::close(fd);
    ASSERT_EQ(NotingGate::ends.size(), NotingGate::begins.size()) << "every batch ends";
    EXPECT_EQ(NotingGate::begins.front(), 0);
    EXPECT_EQ(NotingGate::ends.back(), kValues);
    std::uint64_t groups = 0;
    std::uint64_t grouped = 0;  // the values of the batches descended in lockstep
    int shortBatches = 0;
    for (std::size_t batch = 0; batch < NotingGate::begins.size(); ++batch) {
      SCOPED_TRACE("batch " + std::to_string(batch));
      const int length = NotingGate::ends[batch] - NotingGate::begins[batch];
      if (batch + 1 < NotingGate::begins.size()) {
        EXPECT_EQ(NotingGate::ends[batch], NotingGate::begins[batch + 1]);
      }
      EXPECT_TRUE(length > 0 && length <= static_cast<int>(kOwnKeyBatch));
      const bool full = length == static_cast<int>(kOwnKeyBatch);
      EXPECT_EQ(NotingGate::fullAtBegin[batch], full);
      EXPECT_EQ(NotingGate::fullAtEnd[batch], full);
      shortBatches += full ? 0 : 1;
      if (batch > 0 && (script >> (batch % 32) & 1U) != 0) {
        ++groups;
        grouped += static_cast<std::uint64_t>(length);
      }
    }
    EXPECT_EQ(hooks::witness[hooks::Taken::OwnKeysGrouped], groups);
    EXPECT_EQ(hooks::witness[hooks::Taken::OwnKeyPlanned] + hooks::witness[hooks::Taken::OwnKeyRedone], grouped);
    EXPECT_GT(shortBatches, 1) << "no batch ran into the end of the bytes at hand";
  }
}

// A way found ahead still leads exactly where the descent, made again after
// more insertions, finds the very same way: records, sides and depth.
TEST(WayStillLeads, WhereTheDescentFindsTheSameWayAgain) {
  constexpr KeyOrder order{Value, Direction::Ascending, TieSide::TieRight};
  std::mt19937 random(12);
  int leading = 0;
  int stale = 0;
  for (int round = 0; round < 40; ++round) {
    Arena arena;
    KeyedBalanceNode* root = nullptr;
    const std::int32_t range = 50 + static_cast<std::int32_t>(random() % 5000);
    for (const std::int32_t v : treetest::drawnValues(random, -range, range, 300))
      dodaj(root, keyedBalanceLeaf(arena, v, order), order);
    const std::vector<std::int32_t> keys = treetest::drawnValues(random, -range, range, 40);
    std::vector<Way<KeyedBalanceNode>> ways(keys.size());
    for (std::size_t k = 0; k < keys.size(); ++k) descend(root, keys[k], order, ways[k]);
    for (const std::int32_t v : treetest::drawnValues(random, -range, range, 1 + static_cast<int>(random() % 20)))
      dodaj(root, keyedBalanceLeaf(arena, v, order), order);
    for (std::size_t k = 0; k < keys.size(); ++k) {
      Way<KeyedBalanceNode> again;
      descend(root, keys[k], order, again);
      const Way<KeyedBalanceNode>& found = ways[k];
      const bool same = again.depth == found.depth && std::equal(again.nodes, again.nodes + again.depth, found.nodes) &&
                        std::equal(again.sides, again.sides + again.depth, found.sides);
      ASSERT_EQ(wayStillLeads(root, found, -1), same) << "key " << keys[k] << " in round " << round;
      (same ? leading : stale) += 1;
    }
  }
  EXPECT_GT(leading, 0);
  EXPECT_GT(stale, 0);
}

}  // namespace
