// Finger insertion (fast/fingers.h) against the specified insertions it
// reproduces, on the digit-sum orders of the four programs that use it, with
// values drawn as the whole-program comparisons draw them (n values from
// -n..n-1, or the same sorted), so that each key class holds many records.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "toolkit/avl/balance.h"
#include "toolkit/avl/height.h"
#include "toolkit/fast/fingers.h"
#include "toolkit/tree/arena.h"
#include "toolkit/tree/keyed_node.h"
#include "toolkit/tree/order.h"

namespace {

using namespace tree;

// The enumerators double as the benchmark argument "kind", so 0 and 1 are what a benchmark's name
// shows for random and sorted input.
enum InputKind : std::int64_t { Random, Ascending };

// The fixed seed gives each benchmark with the same kind and count the same list, so a plain
// insertion and its finger counterpart build from equal input. `count` must be at least 1, since 0
// would ask for a draw from 0 to -1, and its negation must fit in 32 bits.
std::vector<std::int32_t> digitInput(std::int64_t kind, std::int64_t count) {
  std::mt19937 rng(19);
  std::uniform_int_distribution<std::int32_t> draw(static_cast<std::int32_t>(-count),
                                                   static_cast<std::int32_t>(count - 1));
  std::vector<std::int32_t> values(static_cast<std::size_t>(count));
  for (auto& v : values) v = draw(rng);
  if (kind == Ascending) std::sort(values.begin(), values.end());
  return values;
}

// digit-avl-lastlevel, digit-avl-drawn, digit-avl-leaves, digit-avl-stages.
constexpr KeyOrder kDigitOrders[] = {
    {digitSum(DigitSumRule::StopAtZeroDigit), Direction::Ascending, TieSide::TieRight},
    {digitSum(DigitSumRule::Signed), Direction::Ascending, TieSide::TieRight},
    {digitSum(DigitSumRule::PositiveOnly), Direction::Ascending, TieSide::TieLeft},
    {digitSum(DigitSumRule::PositiveOnly), Direction::Ascending, TieSide::TieRight},
};

// Calls `build(arena, root, values, order)` once per iteration; it must leave the finished tree's
// root in `root`, which starts null. The list is made before the loop and stays out of the time.
template <class Record, class Build>
void timeDigitBuilds(benchmark::State& state, Build build) {
  const std::vector<std::int32_t> values = digitInput(state.range(0), state.range(1));
  const KeyOrder order = kDigitOrders[state.range(2)];
  for (auto _ : state) {
    // A new arena for each iteration keeps one build's records out of the next; setting it up and
    // releasing it are part of the time.
    Arena arena;
    Record* root = nullptr;
    build(arena, root, values, order);
    benchmark::DoNotOptimize(root);
  }
  // No order in kDigitOrders rejects ties, so repeated values are inserted too and each iteration
  // handles all n: 5 iterations of 1,000,000 count as 5,000,000 items.
  state.SetItemsProcessed(state.iterations() * state.range(1));
}

void BM_DigitDodaj(benchmark::State& state) {
  timeDigitBuilds<KeyedBalanceNode>(
      state, [](Arena& arena, KeyedBalanceNode*& root, const std::vector<std::int32_t>& values, const KeyOrder& order) {
        for (const std::int32_t v : values) dodaj(root, keyedBalanceLeaf(arena, v, order), order);
      });
}

void BM_DigitDodajByFinger(benchmark::State& state) {
  timeDigitBuilds<KeyedBalanceNode>(
      state, [](Arena& arena, KeyedBalanceNode*& root, const std::vector<std::int32_t>& values, const KeyOrder& order) {
        // Made anew for each build, because the arena and the tree are new as well; its setup is
        // timed with the insertions.
        KeyFingers<KeyedBalanceNode> fingers(arena);
        for (const std::int32_t v : values) dodajByFinger(root, keyedBalanceLeaf(fingers, v, order), order, fingers);
      });
}

void BM_DigitUbaci(benchmark::State& state) {
  timeDigitBuilds<KeyedHeightNode>(
      state, [](Arena& arena, KeyedHeightNode*& root, const std::vector<std::int32_t>& values, const KeyOrder& order) {
        // ubaci returns the root, which a rotation can change, so the result is stored each time;
        // dodaj updates it through its reference.
        for (const std::int32_t v : values) root = ubaci(root, keyedHeightLeaf(arena, v, order), order);
      });
}

void BM_DigitUbaciByFinger(benchmark::State& state) {
  timeDigitBuilds<KeyedHeightNode>(
      state, [](Arena& arena, KeyedHeightNode*& root, const std::vector<std::int32_t>& values, const KeyOrder& order) {
        KeyFingers<KeyedHeightNode> fingers(arena);
        for (const std::int32_t v : values) ubaciByFinger(root, keyedHeightLeaf(fingers, v, order), order, fingers);
      });
}

// Arguments are read by position: {1, 1'000'000, 2} is a sorted list of a million under
// kDigitOrders[2]. The bound of 4 must match that table's length, as the index is not checked.
void digitArguments(benchmark::internal::Benchmark* b) {
  b->ArgNames({"kind", "n", "order"});
  for (const std::int64_t kind : {Random, Ascending})
    for (std::int64_t order = 0; order < 4; ++order) b->Args({kind, 1'000'000, order});
  b->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_DigitDodaj)->Apply(digitArguments);
BENCHMARK(BM_DigitDodajByFinger)->Apply(digitArguments);
BENCHMARK(BM_DigitUbaci)->Apply(digitArguments);
BENCHMARK(BM_DigitUbaciByFinger)->Apply(digitArguments);

}  // namespace
