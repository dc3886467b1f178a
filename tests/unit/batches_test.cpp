// The batched builders of fast/batches.h against the plain insertions they stand
// for: on every list and every order, fed in batches of every size and with
// the lockstep descents switched on and off from batch to batch, they build
// the very tree the plain calls build, record for record, and so the
// reference tree too.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "tests/support/gate_modes.h"
#include "tests/support/lists.h"
#include "tests/support/records.h"
#include "tests/support/reference_avl.h"
#include "toolkit/avl/balance.h"
#include "toolkit/avl/height.h"
#include "toolkit/fast/batches.h"
#include "toolkit/fast/test_hooks.h"
#include "toolkit/tree/node.h"

namespace {

using namespace tree;
using treetest::ForcedGate;
using treetest::kForcedGates;
namespace ref = treetest::reference;

constexpr std::size_t kCapacity = 8;

// Decides each batch from a fixed script of bits, so that the lockstep is on
// for some batches and off for the next, as a timing gate may switch it.
struct ScriptedGate {
  std::uint32_t script = 0;  // bit i: whether batch i mod 32 is descended in lockstep
  int batch = 0;
  bool begin(bool /*full*/) { return (script >> (batch++ % 32) & 1U) != 0; }
  void end(bool /*full*/) {}
};

// Every field of every record: the value and the height or balance factor.
std::string fields(const HeightNode* node) { return treetest::heightShape(node); }
std::string fields(const BalanceNode* node) { return treetest::balShape(node); }
std::string referenceFields(const ref::AvlNode* node, bool heights) {
  return heights ? treetest::heightShape(node) : treetest::balShape(node);
}

// `values` cut into batches: all full, or of random sizes from 1 to full, as a
// reader finds them in its buffer.
std::vector<std::vector<std::int32_t>> batches(const std::vector<std::int32_t>& values, bool full,
                                               std::mt19937& random) {
  std::vector<std::vector<std::int32_t>> cut;
  for (std::size_t i = 0; i < values.size();) {
    const std::size_t size = full ? kCapacity : 1 + random() % kCapacity;
    const std::size_t end = std::min(values.size(), i + size);
    cut.emplace_back(values.begin() + static_cast<std::ptrdiff_t>(i),
                     values.begin() + static_cast<std::ptrdiff_t>(end));
    i = end;
  }
  return cut;
}

template <class Builder>
void feed(Builder& builder, const std::vector<std::vector<std::int32_t>>& cut) {
  // Stand-ins for the places after the values, to see each handed on.
  const char places[kCapacity]{};
  Input in;
  for (const std::vector<std::int32_t>& part : cut) {
    Batch<kCapacity> batch;
    batch.input = &in;
    batch.count = static_cast<int>(part.size());
    std::copy(part.begin(), part.end(), batch.values);
    for (int i = 0; i < batch.count; ++i) batch.after[i] = &places[i];
    builder(batch);
    ASSERT_EQ(in.handedOn, batch.after[batch.count - 1]) << "not every value was handed on";
  }
}

std::string plainHeight(Arena& arena, const std::vector<std::int32_t>& values, const KeyOrder& order) {
  HeightNode* root = nullptr;
  for (const std::int32_t v : values) root = ubaci(arena, root, v, order);
  return fields(root);
}

std::string plainBalance(Arena& arena, const std::vector<std::int32_t>& values, const KeyOrder& order) {
  BalanceNode* root = nullptr;
  for (const std::int32_t v : values) dodaj(arena, root, v, order);
  return fields(root);
}

// Both schemes' batched builds of `values` under `kOrder`, each fed as `cut`
// says and gated by `script`, against the plain insertions.
template <KeyOrder kOrder>
void expectSameTrees(const std::vector<std::int32_t>& values, const std::vector<std::vector<std::int32_t>>& cut,
                     std::uint32_t script) {
  Arena arena;
  const auto heightLeaf = [&arena](std::int32_t v) { return alociraj(arena, v); };
  BatchedBuilder<kOrder, decltype(heightLeaf), kCapacity, ScriptedGate> height(heightLeaf, ScriptedGate{script});
  feed(height, cut);
  EXPECT_EQ(fields(height.root()), plainHeight(arena, values, kOrder)) << "ubaci";
  const auto balanceLeaf = [&arena](std::int32_t v) { return novi(arena, v); };
  BatchedBuilder<kOrder, decltype(balanceLeaf), kCapacity, ScriptedGate> balance(balanceLeaf, ScriptedGate{script});
  feed(balance, cut);
  EXPECT_EQ(fields(balance.root()), plainBalance(arena, values, kOrder)) << "dodaj";
}

using SameTreesCheck = void (*)(const std::vector<std::int32_t>&, const std::vector<std::vector<std::int32_t>>&,
                                std::uint32_t);

// Every order the programs use and their mirror images; the order is a
// compile-time argument of the builders.
std::vector<std::pair<std::string, SameTreesCheck>> orders() {
  return {
      {"value, tie reject", expectSameTrees<KeyOrder{Value, Direction::Ascending, TieSide::TieReject}>},
      {"value, tie left", expectSameTrees<KeyOrder{Value, Direction::Ascending, TieSide::TieLeft}>},
      {"value, tie right", expectSameTrees<KeyOrder{Value, Direction::Ascending, TieSide::TieRight}>},
      {"value descending, tie left", expectSameTrees<KeyOrder{Value, Direction::Descending, TieSide::TieLeft}>},
      {"value descending, tie reject", expectSameTrees<KeyOrder{Value, Direction::Descending, TieSide::TieReject}>},
      {"signed digit sum, tie right",
       expectSameTrees<KeyOrder{digitSum(DigitSumRule::Signed), Direction::Ascending, TieSide::TieRight}>},
  };
}

// Longer lists than the reference's, with the shapes that exercise the
// finger: rising runs with repeats of the last value, rising values broken
// now and then by smaller ones (each of which may rotate at the spine), and
// lists that never rise.
std::vector<std::pair<std::string, treetest::ListGenerator>> longLists() {
  std::vector<std::pair<std::string, treetest::ListGenerator>> lists = treetest::randomLists();
  lists.push_back({"random, many repeats", [](std::mt19937& r) { return treetest::drawnValues(r, -300, 300, 1500); }});
  lists.push_back(
      {"random, full range", [](std::mt19937& r) { return treetest::drawnValues(r, -2000000, 2000000, 1500); }});
  lists.push_back({"sorted with repeats", [](std::mt19937& r) {
                     std::vector<std::int32_t> values = treetest::drawnValues(r, -700, 700, 1500);
                     std::sort(values.begin(), values.end());
                     return values;
                   }});
  lists.push_back({"descending with repeats", [](std::mt19937& r) {
                     std::vector<std::int32_t> values = treetest::drawnValues(r, -700, 700, 1500);
                     std::sort(values.rbegin(), values.rend());
                     return values;
                   }});
  lists.push_back({"rising, broken by smaller values", [](std::mt19937& r) {
                     std::vector<std::int32_t> values;
                     std::int32_t top = 1;
                     for (int i = 0; i < 1500; ++i) {
                       if (r() % 5 == 0)
                         values.push_back(1 + static_cast<std::int32_t>(r() % static_cast<std::uint32_t>(top)));
                       else
                         values.push_back(top += static_cast<std::int32_t>(r() % 3));
                     }
                     return values;
                   }});
  lists.push_back({"one value", [](std::mt19937& r) {
                     return std::vector<std::int32_t>(700, static_cast<std::int32_t>(1 + r() % 50));
                   }});
  return lists;
}

TEST(BatchedBuilder, BuildsThePlainInsertionsTree) {
  std::mt19937 random(1919);
  // Lockstep always, never, every other batch, and a random script.
  const std::vector<std::uint32_t> scripts = {0xFFFFFFFFU, 0U, 0x55555555U, 0xC3A51E69U};
  for (const auto& [orderName, check] : orders()) {
    for (const auto& [listName, generate] : longLists()) {
      for (int round = 0; round < 3; ++round) {
        const std::vector<std::int32_t> values = generate(random);
        for (const bool full : {true, false}) {
          const std::vector<std::vector<std::int32_t>> cut = batches(values, full, random);
          for (const std::uint32_t script : scripts) {
            SCOPED_TRACE(orderName + ", " + listName + (full ? ", full batches" : ", batches of any size") +
                         ", script " + std::to_string(script));
            check(values, cut, script);
            if (::testing::Test::HasFailure()) return;
          }
        }
      }
    }
  }
}

// The timing gate itself, on lists long enough for it to run its trials and
// switch, and the same lists with the gate forced each way: whatever is
// decided, the trees are the plain ones, and the reference's.
TEST(BatchedBuilder, AgreesWithTheReferenceUnderTheTimingGate) {
  std::mt19937 random(2019);
  constexpr KeyOrder reject{Value, Direction::Ascending, TieSide::TieReject};
  constexpr KeyOrder left{Value, Direction::Ascending, TieSide::TieLeft};
  std::vector<std::int32_t> rising = treetest::drawnValues(random, -20000, 20000, 20000);
  std::sort(rising.begin(), rising.end());
  const std::vector<std::vector<std::int32_t>> lists = {treetest::drawnValues(random, -20000, 20000, 20000), rising};
  const std::pair<hooks::GateMode, const char*> modes[] = {{hooks::GateMode::Clock, "gate timed"},
                                                           {kForcedGates[0].mode, kForcedGates[0].name},
                                                           {kForcedGates[1].mode, kForcedGates[1].name}};
  for (const auto& [mode, modeName] : modes) {
    SCOPED_TRACE(modeName);
    const hooks::ScopedGateMode forced(mode);
    for (const std::vector<std::int32_t>& values : lists) {
      Arena arena;
      const auto heightLeaf = [&arena](std::int32_t v) { return alociraj(arena, v); };
      BatchedBuilder<reject, decltype(heightLeaf), kCapacity> height(heightLeaf);
      feed(height, batches(values, true, random));
      ref::AvlTree heightReference;
      for (const std::int32_t v : values)
        heightReference.root = ref::heightInsert(heightReference, heightReference.root, v, reject);
      EXPECT_EQ(fields(height.root()), referenceFields(heightReference.root, true));

      const auto balanceLeaf = [&arena](std::int32_t v) { return novi(arena, v); };
      BatchedBuilder<left, decltype(balanceLeaf), kCapacity> balance(balanceLeaf);
      feed(balance, batches(values, false, random));
      ref::AvlTree balanceReference;
      for (const std::int32_t v : values) ref::balanceInsert(balanceReference, balanceReference.root, v, left);
      EXPECT_EQ(fields(balance.root()), referenceFields(balanceReference.root, false));
    }
  }
}

// Lists on which the repeat filter is built, used and dropped: a few values
// drawn again and again; runs of fresh values and runs of repeats of the
// values so far, each long enough for the filter to judge, so that it is
// switched on and off and on again, each time over a larger tree; and
// repeats of the extremes, 0 among them, and of keys that hash to one bucket
// of one line of the filter's set.
std::vector<std::pair<std::string, treetest::ListGenerator>> filteredLists() {
  constexpr int kRun = 6000;
  return {
      {"few values", [](std::mt19937& r) { return treetest::drawnValues(r, -40, 40, 5 * kRun); }},
      {"runs of repeats and fresh values",
       [](std::mt19937& r) {
         // Each run of repeats longer than the tree has records, so that
         // the filter, dropped in the run of fresh values before, is built
         // again in it.
         std::vector<std::int32_t> values;
         for (int round = 0; round < 3; ++round) {
           const std::vector<std::int32_t> fresh = treetest::drawnValues(r, INT32_MIN, INT32_MAX, kRun / 2);
           values.insert(values.end(), fresh.begin(), fresh.end());
           for (int i = 0; i < 2 * kRun; ++i) values.push_back(values[r() % values.size()]);
         }
         return values;
       }},
      {"extremes and keys hashing alike",
       [](std::mt19937& r) {
         // Sharing the first and the last bucket of the set, most of them
         // spilled from it.
         std::vector<std::int32_t> kinds = treetest::keysHashedFrom(0, 150);
         const std::vector<std::int32_t> last = treetest::keysHashedFrom(0U - 150U, 150);
         kinds.insert(kinds.end(), last.begin(), last.end());
         kinds.insert(kinds.end(), {INT32_MIN, INT32_MAX, 0, -1, 1, INT32_MIN + 1, INT32_MAX - 1});
         std::vector<std::int32_t> values(std::size_t{4} * kRun);
         for (std::int32_t& value : values) value = kinds[r() % kinds.size()];
         return values;
       }},
  };
}

// The builder under TieReject, the gate forced each way, on lists that build
// and drop the repeat filter: every tree is the plain insertions' tree, and
// the filter turned repeats away on its own, without a descent.
TEST(BatchedBuilder, TurnsRepeatsAwayAsThePlainInsertionDoes) {
  std::mt19937 random(4242);
  constexpr KeyOrder reject{Value, Direction::Ascending, TieSide::TieReject};
  constexpr KeyOrder rejectDescending{Value, Direction::Descending, TieSide::TieReject};
  for (const ForcedGate& gate : kForcedGates) {
    for (const auto& [listName, generate] : filteredLists()) {
      const std::vector<std::int32_t> values = generate(random);
      for (const bool full : {true, false}) {
        SCOPED_TRACE(std::string(gate.name) + ", " + listName + (full ? ", full batches" : ", batches of any size"));
        const hooks::ScopedGateMode forced(gate.mode);
        Arena arena;
        const auto heightLeaf = [&arena](std::int32_t v) { return alociraj(arena, v); };
        BatchedBuilder<reject, decltype(heightLeaf), kCapacity> height(heightLeaf);
        feed(height, batches(values, full, random));
        EXPECT_EQ(fields(height.root()), plainHeight(arena, values, reject)) << "ubaci";
        const auto balanceLeaf = [&arena](std::int32_t v) { return novi(arena, v); };
        BatchedBuilder<rejectDescending, decltype(balanceLeaf), kCapacity> balance(balanceLeaf);
        feed(balance, batches(values, full, random));
        EXPECT_EQ(fields(balance.root()), plainBalance(arena, values, rejectDescending)) << "dodaj";
        const hooks::Witness& w = hooks::witness;
        // Both builders together: a quarter of the list each, at the least.
        EXPECT_GT(w[hooks::Taken::KnownRepeat], values.size() / 2) << "the filter turned few repeats away";
        if (listName == "runs of repeats and fresh values") {
          EXPECT_GE(w[hooks::Taken::RepeatFilterBuilt], 2 * 3) << "not built again after each run of fresh values";
          EXPECT_GE(w[hooks::Taken::RepeatFilterDropped], 2 * 2) << "not dropped in the runs of fresh values";
        }
        if (::testing::Test::HasFailure()) return;
      }
    }
  }
}

// The filter is built only where repeats are most of the list, and rebuilt
// no sooner than the tree's records allow: on a list of distinct values it
// is never built, and where short runs of repeats and of fresh values take
// turns it is built again only as often as the tree grows.
TEST(BatchedBuilder, BuildsTheRepeatFilterOnlyWhereItPays) {
  std::mt19937 random(77);
  constexpr KeyOrder reject{Value, Direction::Ascending, TieSide::TieReject};
  std::vector<std::int32_t> distinct = treetest::drawnValues(random, INT32_MIN, INT32_MAX, 60000);
  std::sort(distinct.begin(), distinct.end());
  distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
  std::shuffle(distinct.begin(), distinct.end(), random);
  // Runs of one judging stretch each, repeats and fresh values in turn.
  const std::size_t stretch = 256 * kCapacity;
  std::vector<std::int32_t> turns;
  for (int run = 0; run < 60; ++run)
    for (std::size_t i = 0; i < stretch; ++i)
      turns.push_back(run % 2 == 0 || turns.empty() ? static_cast<std::int32_t>(random() | 1U)
                                                    : turns[random() % turns.size()]);
  struct Row {
    const char* name;
    const std::vector<std::int32_t>& values;
    std::uint64_t mostBuilds;
  };
  // After a drop the filter waits for as many values as the tree has
  // records, and half the values are fresh: it is built again only once the
  // tree has doubled, five times over these runs where building at every run
  // of repeats would make thirty.
  const Row rows[] = {{"distinct values", distinct, 0}, {"short runs in turn", turns, 6}};
  for (const ForcedGate& gate : kForcedGates) {
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(gate.name) + ", " + row.name);
      const hooks::ScopedGateMode forced(gate.mode);
      Arena arena;
      const auto leaf = [&arena](std::int32_t v) { return alociraj(arena, v); };
      BatchedBuilder<reject, decltype(leaf), kCapacity> tree(leaf);
      feed(tree, batches(row.values, true, random));
      EXPECT_LE(hooks::witness[hooks::Taken::RepeatFilterBuilt], row.mostBuilds);
      EXPECT_EQ(fields(tree.root()), plainHeight(arena, row.values, reject));
    }
  }
}

// A clock that counts the work the insertions did (fast/test_hooks.h's witness): a
// descent of its own is dearer than a way found ahead, or cheaper.
struct WorkClock {
  using duration = std::chrono::nanoseconds;
  using time_point = std::chrono::time_point<WorkClock>;
  static inline bool descentsDear = true;
  static time_point now() {
    const hooks::Witness& w = hooks::witness;
    const std::uint64_t descents = w[hooks::Taken::Descent] + w[hooks::Taken::Spine];
    const std::uint64_t planned = w[hooks::Taken::PlannedWay];
    const std::uint64_t work = descentsDear ? 3 * descents + planned : descents + 3 * planned;
    return time_point(duration(static_cast<duration::rep>(work)));
  }
};

// The timing gate inside the builder, timed by the work done: it settles on
// the cheaper way, so that a gate judging by the wrong batch's time is seen.
TEST(BatchedBuilder, TheGateSettlesOnTheCheaperWay) {
  constexpr KeyOrder order{Value, Direction::Ascending, TieSide::TieReject};
  std::mt19937 random(7);
  const std::vector<std::int32_t> values = treetest::drawnValues(random, INT32_MIN, INT32_MAX, 200000);
  const std::vector<std::vector<std::int32_t>> cut = batches(values, true, random);
  for (const bool descentsDear : {true, false}) {
    SCOPED_TRACE(descentsDear ? "descents dear" : "descents cheap");
    WorkClock::descentsDear = descentsDear;
    const hooks::ScopedGateMode timed(hooks::GateMode::Clock);
    Arena arena;
    const auto leaf = [&arena](std::int32_t v) { return alociraj(arena, v); };
    BatchedBuilder<order, decltype(leaf), kCapacity, BasicPrefetchGate<WorkClock>> tree(leaf);
    feed(tree, cut);
    const double lockstep = static_cast<double>(hooks::witness[hooks::Taken::LockstepBatch]);
    const double share = lockstep / static_cast<double>(cut.size());
    if (descentsDear)
      EXPECT_GT(share, 0.9);
    else
      EXPECT_LT(share, 0.1);
  }
}

// The share of `values` inserted by `taken`, the gate forced to `mode`.
template <KeyOrder kOrder>
double takenShare(const std::vector<std::int32_t>& values, hooks::GateMode mode, hooks::Taken taken) {
  const hooks::ScopedGateMode forced(mode);
  std::mt19937 random(1);
  Arena arena;
  const auto leaf = [&arena](std::int32_t v) { return novi(arena, v); };
  BatchedBuilder<kOrder, decltype(leaf), kCapacity> tree(leaf);
  feed(tree, batches(values, true, random));
  return static_cast<double>(hooks::witness[taken]) / static_cast<double>(values.size());
}

// Each fast path is taken where it pays: a sorted list goes by the spines in
// either mode, a large random list by the ways found in lockstep, all but a
// few of which still lead when their turn comes, or by descents of their own
// when the gate says plain. A fast path switched off builds the same trees,
// so only this sees it.
TEST(BatchedBuilder, TakesEachFastPathWhereItPays) {
  constexpr KeyOrder left{Value, Direction::Ascending, TieSide::TieLeft};
  std::mt19937 random(99);
  const std::vector<std::int32_t> scattered = treetest::drawnValues(random, INT32_MIN, INT32_MAX, 100000);
  std::vector<std::int32_t> rising = treetest::drawnValues(random, -30000, 30000, 30000);
  std::sort(rising.begin(), rising.end());
  const std::vector<std::int32_t> falling(rising.rbegin(), rising.rend());
  using hooks::GateMode;
  using hooks::Taken;
  for (const ForcedGate& gate : kForcedGates) {
    SCOPED_TRACE(gate.name);
    // Repeats of the record above a spine's end under TieLeft descend.
    EXPECT_GT(takenShare<left>(rising, gate.mode, Taken::Spine), 0.95) << "rising";
    EXPECT_GT(takenShare<left>(falling, gate.mode, Taken::Spine), 0.95) << "falling";
  }
  EXPECT_GT(takenShare<left>(scattered, GateMode::AlwaysLockstep, Taken::PlannedWay), 0.9);
  EXPECT_LT(takenShare<left>(scattered, GateMode::AlwaysLockstep, Taken::RefusedPlan), 0.05);
  EXPECT_GT(takenShare<left>(scattered, GateMode::AlwaysPlain, Taken::Descent), 0.9);
  EXPECT_EQ(takenShare<left>(scattered, GateMode::AlwaysPlain, Taken::LockstepBatch), 0.0);
}

}  // namespace
