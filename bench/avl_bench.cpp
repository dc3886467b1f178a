// AVL insertion against std::multiset<int>, the library baseline that the
// AVL programs are held to (bench/multiset_yardstick.cpp does the same as a
// whole program).
//
// Each AVL insertion runs under every order a program uses; the key order is
// the third argument (see kOrders).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <set>
#include <vector>

#include "bench/inputs.h"
#include "toolkit/avl/balance.h"
#include "toolkit/avl/height.h"
#include "toolkit/fast/batches.h"
#include "toolkit/run/read_ahead.h"
#include "toolkit/tree/arena.h"
#include "toolkit/tree/keyed_node.h"
#include "toolkit/tree/order.h"

namespace {

using namespace tree;
using namespace treebench;

void BM_Multiset(benchmark::State& state) {
  const std::vector<std::int32_t> values = makeInput(state.range(0), state.range(1));
  for (auto _ : state) {
    std::multiset<int> set;
    for (const std::int32_t v : values) set.insert(v);
    benchmark::DoNotOptimize(set.size());
  }
  state.SetItemsProcessed(state.iterations() * state.range(1));
}
BENCHMARK(BM_Multiset)
    ->ArgNames({"kind", "n"})
    ->Args({Random, 1'000'000})
    ->Args({Ascending, 1'000'000})
    ->Unit(benchmark::kMillisecond);

// The orders of the AVL programs: by value with equal keys left or refused,
// and by each digit sum.
constexpr KeyOrder kOrders[] = {
    {Value, Direction::Ascending, TieSide::TieLeft},
    {Value, Direction::Ascending, TieSide::TieReject},
    {digitSum(DigitSumRule::StopAtZeroDigit), Direction::Ascending, TieSide::TieRight},
    {digitSum(DigitSumRule::Signed), Direction::Ascending, TieSide::TieRight},
    {digitSum(DigitSumRule::PositiveOnly), Direction::Ascending, TieSide::TieLeft},
};

// Times building one tree of the input with `insert(arena, root, value, order)`
// for each value, in records of type Record.
template <class Record, class Insert>
void timeBuilds(benchmark::State& state, Insert insert) {
  const std::vector<std::int32_t> values = makeInput(state.range(0), state.range(1));
  const KeyOrder order = kOrders[state.range(2)];
  for (auto _ : state) {
    Arena arena;
    Record* root = nullptr;
    for (const std::int32_t v : values) insert(arena, root, v, order);
    benchmark::DoNotOptimize(root);
  }
  state.SetItemsProcessed(state.iterations() * state.range(1));
}

void BM_BalanceDodaj(benchmark::State& state) {
  timeBuilds<BalanceNode>(state, [](Arena& arena, BalanceNode*& root, std::int32_t v, const KeyOrder& order) {
    dodaj(arena, root, v, order);
  });
}

void BM_HeightUbaci(benchmark::State& state) {
  timeBuilds<HeightNode>(state, [](Arena& arena, HeightNode*& root, std::int32_t v, const KeyOrder& order) {
    root = ubaci(arena, root, v, order);
  });
}

// The same insertions into the records that keep their keys, as the digit-sum
// programs use them.
void BM_KeyedBalanceDodaj(benchmark::State& state) {
  timeBuilds<KeyedBalanceNode>(state, [](Arena& arena, KeyedBalanceNode*& root, std::int32_t v, const KeyOrder& order) {
    dodaj(root, keyedBalanceLeaf(arena, v, order), order);
  });
}

void BM_KeyedHeightUbaci(benchmark::State& state) {
  timeBuilds<KeyedHeightNode>(state, [](Arena& arena, KeyedHeightNode*& root, std::int32_t v, const KeyOrder& order) {
    root = ubaci(root, keyedHeightLeaf(arena, v, order), order);
  });
}

// The value-keyed programs' builds, batched (fast/batches.h), against the plain
// value-by-value ones above: the programs' two orders, at 10^6 and 10^7.
//
// Two layouts were tried against these builds and dropped: the records laid
// out in key order (ranked by a sort of the whole list first), and 16-byte
// records with 32-bit links. With the batches' descents, a build of a million
// random values took as long either way as it does in the records as they
// are, timed as
//   build/default/bench/micro_benchmarks --benchmark_filter='InBatches/kind:0/n:1000000'
// and the first would need the whole list, repeats included, before the
// first insertion. A branch on the side at each step of the lockstep
// descents, where pick (avl/links.h) indexes the two links, took a third
// longer on the same random builds, timed the same way.
// A Way (avl/links.h) with its records before its depth and sides made the
// programs that build on it no faster anywhere, and about 1% slower at 10^6
// random values, timed with the other order's commit as --start of
//   bench/compare_to_start.py --sizes 1000000,10000000 --programs NAMES
// for NAMES value-avl-deepest,value-avl-traced,digit-avl-lastlevel,digit-avl-leaves.
// At 10^7 random values the lockstep waits on as many misses as the memory
// system keeps in flight (some 16 on the machine measured, a miss taking
// some 260 ns), so three more ways to it gained nothing, each timed as
// value-avl-deepest on such a list against the same program without it:
// batches of 48 and of 64 values (no faster); the next batch's keys, looked
// at in the input buffer, descending one level after each insertion of this
// one, to overlap the insertions with its misses (a quarter slower: each level
// stalls on the last level's loads all the same, and the batch then descends
// again); and a prefetch of a record's first cache line alone (a seventh
// slower: a record that crosses into a second line then misses there at the
// next level).
template <KeyOrder kOrder, class MakeLeaf>
void timeBatchedBuilds(benchmark::State& state, MakeLeaf makeLeaf) {
  const std::vector<std::int32_t> values = makeInput(state.range(0), state.range(1));
  for (auto _ : state) {
    Arena arena;
    auto tree = makeBatchedBuilder<kOrder>([&arena, &makeLeaf](std::int32_t v) { return makeLeaf(arena, v); });
    Input in;
    Batch<kFetchBatch> batch;
    batch.input = &in;
    for (std::size_t i = 0; i < values.size(); i += kFetchBatch) {
      batch.count = static_cast<int>(std::min(kFetchBatch, values.size() - i));
      std::copy_n(values.begin() + static_cast<std::ptrdiff_t>(i), batch.count, batch.values);
      (*tree)(batch);
    }
    benchmark::DoNotOptimize(tree->root());
  }
  state.SetItemsProcessed(state.iterations() * state.range(1));
}

constexpr KeyOrder kDeepestOrder{Value, Direction::Ascending, TieSide::TieReject};
constexpr KeyOrder kTracedOrder{Value, Direction::Ascending, TieSide::TieLeft};

void BM_HeightInBatches(benchmark::State& state) {
  timeBatchedBuilds<kDeepestOrder>(state, [](Arena& arena, std::int32_t v) { return alociraj(arena, v); });
}

void BM_BalanceInBatches(benchmark::State& state) {
  timeBatchedBuilds<kTracedOrder>(state, [](Arena& arena, std::int32_t v) { return novi(arena, v); });
}

void batchedArguments(benchmark::internal::Benchmark* b) {
  b->ArgNames({"kind", "n"});
  for (const std::int64_t kind : {Random, Ascending})
    for (const std::int64_t n : {1'000'000, 10'000'000}) b->Args({kind, n});
  b->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_HeightInBatches)->Apply(batchedArguments);
BENCHMARK(BM_BalanceInBatches)->Apply(batchedArguments);

void avlArguments(benchmark::internal::Benchmark* b) {
  b->ArgNames({"kind", "n", "order"});
  for (const std::int64_t kind : {Random, Ascending})
    for (std::int64_t order = 0; order < 5; ++order) b->Args({kind, 1'000'000, order});
  b->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_BalanceDodaj)->Apply(avlArguments);
BENCHMARK(BM_HeightUbaci)->Apply(avlArguments);
BENCHMARK(BM_KeyedBalanceDodaj)->Apply(avlArguments);
BENCHMARK(BM_KeyedHeightUbaci)->Apply(avlArguments);

}  // namespace
