// The lockstep of fast/lockstep.h and its users' pacing: the descents in
// lockstep read and note what the plain descent does, the gate keeps the way
// its trials time faster, trial by trial and judged by their two times, and
// the digit programs' look-ahead looks, and is timed, group by group as the
// gate says. None of this shows in a tree: a wrong gate or a descent that
// touches the wrong records only loses speed.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/lists.h"
#include "toolkit/avl/links.h"
#include "toolkit/fast/fingers.h"
#include "toolkit/fast/lockstep.h"
#include "toolkit/fast/test_hooks.h"
#include "toolkit/run/input.h"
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

// A gate that answers from a script, one bit per group, and notes how many
// values had gone in at each call, so that a test sees which values each
// group it would time spans.
struct NotingGate {
  static inline int inserted = 0;  // counted by the test
  std::uint32_t script = 0;
  std::vector<int> begins;
  std::vector<int> ends;
  std::vector<bool> fullAtEnd;
  bool begin(bool full) {
    EXPECT_TRUE(full) << "a group is as long as a group can be until its look says otherwise";
    begins.push_back(inserted);
    return (script >> ((begins.size() - 1) % 32) & 1U) != 0;
  }
  void end(bool full) {
    ends.push_back(inserted);
    fullAtEnd.push_back(full);
  }
};

// The look-ahead asks the gate at the first value of each group of
// kPrefetchGroup and looks only where it says so (and the tree is not
// empty). It ends each group at the next one's first value, before that
// value's insertion, so that a group's time is that of its own insertions. A
// look that finds fewer values at hand makes a shorter group, which the gate
// is told is short; the next group looks again from where it stopped. The
// input comes through a descriptor a few hundred bytes per read, so that
// looks run into the end of the bytes at hand.
TEST(PrefetchAhead, LooksAtEachGroupAsTheGateSays) {
  constexpr KeyOrder order{digitSum(DigitSumRule::StopAtZeroDigit), Direction::Ascending, TieSide::TieRight};
  std::mt19937 random(8);
  // Values below -9 are their own keys: every one is looked at in a look.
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
    KeyedBalanceNode* root = nullptr;
    KeyFingers<KeyedBalanceNode> fingers(arena);
    DescentPrefetch<NotingGate> prefetch;
    prefetch.gate.script = script;
    NotingGate::inserted = 0;
    readUntilZero(in, [&](std::int32_t value) {
      prefetchAhead(prefetch, root, in, value, order);
      dodajByFinger(root, keyedBalanceLeaf(fingers, value, order), order, fingers);
      ++NotingGate::inserted;
    });
    ::close(fd);
    const NotingGate& gate = prefetch.gate;
    ASSERT_EQ(gate.ends.size() + 1, gate.begins.size()) << "the last group ends with the run";
    EXPECT_EQ(gate.begins.front(), 0);
    std::uint64_t looks = 0;
    int looked = 0;  // the values of the groups looked at, but the last
    int shortGroups = 0;
    for (std::size_t group = 0; group < gate.begins.size(); ++group) {
      SCOPED_TRACE("group " + std::to_string(group));
      const bool look = group > 0 && (script >> (group % 32) & 1U) != 0;
      looks += look ? 1 : 0;
      if (group == gate.ends.size()) break;
      const int length = gate.begins[group + 1] - gate.begins[group];
      EXPECT_EQ(gate.ends[group], gate.begins[group + 1]);
      EXPECT_EQ(gate.fullAtEnd[group], length == kPrefetchGroup);
      EXPECT_TRUE(length == kPrefetchGroup || (look && length > 0 && length < kPrefetchGroup));
      if (look) looked += length;
      shortGroups += length < kPrefetchGroup ? 1 : 0;
    }
    EXPECT_EQ(hooks::witness[hooks::Taken::LookAheadGroup], looks);
    const std::uint64_t lastLooked = hooks::witness[hooks::Taken::LookedAhead] - static_cast<std::uint64_t>(looked);
    EXPECT_LE(lastLooked, static_cast<std::uint64_t>(kValues - gate.begins.back()));
    if (script == 0xFFFFFFFFU) {
      EXPECT_GT(shortGroups, 0) << "no look ran into the end of the bytes at hand";
    }
  }
}

}  // namespace
