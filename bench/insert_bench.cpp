// Plain search trees: the tree of a whole list built in one sorted pass
// (tree/search_tree.h) on random and sorted input, as records and held by its
// in-order, against the descent of dodaj (tree/node.h), which is quadratic on
// sorted input. Each iteration builds a whole tree afresh.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench/inputs.h"
#include "toolkit/tree/node.h"
#include "toolkit/tree/search_tree.h"

namespace {

using namespace tree;
using namespace treebench;

constexpr KeyOrder kOrder{Value, Direction::Ascending, TieSide::TieRight};

// The inputs both sorted-pass builds are timed on: every kind at 10^6, and
// random input at 10^7.
void everyKindAndSize(benchmark::internal::Benchmark* benchmark) {
  benchmark->ArgNames({"kind", "n"})
      ->Args({Random, 1'000'000})
      ->Args({Ascending, 1'000'000})
      ->Args({Descending, 1'000'000})
      ->Args({FewKeys, 1'000'000})
      ->Args({Random, 10'000'000})
      ->Unit(benchmark::kMillisecond);
}

void BM_BuildSearchTree(benchmark::State& state) {
  const std::vector<std::int32_t> values = makeInput(state.range(0), state.range(1));
  for (auto _ : state) {
    Arena arena;
    benchmark::DoNotOptimize(buildSearchTree(arena, values, kOrder).root);
  }
  state.SetItemsProcessed(state.iterations() * state.range(1));
}
BENCHMARK(BM_BuildSearchTree)->Apply(everyKindAndSize);

// The same tree held by its in-order, with its pre-order places: no records.
void BM_BuildInOrderTree(benchmark::State& state) {
  const std::vector<std::int32_t> values = makeInput(state.range(0), state.range(1));
  for (auto _ : state) benchmark::DoNotOptimize(buildInOrderTree(values, kOrder).preOrder.data());
  state.SetItemsProcessed(state.iterations() * state.range(1));
}
BENCHMARK(BM_BuildInOrderTree)->Apply(everyKindAndSize);

void BM_PlainDodaj(benchmark::State& state) {
  const std::vector<std::int32_t> values = makeInput(state.range(0), state.range(1));
  for (auto _ : state) {
    Arena arena;
    Node* root = nullptr;
    for (const std::int32_t v : values) root = dodaj(arena, root, v, kOrder);
    benchmark::DoNotOptimize(root);
  }
  state.SetItemsProcessed(state.iterations() * state.range(1));
}
// Sorted input only up to 3 * 10^4: the descent walks the whole chain each time.
BENCHMARK(BM_PlainDodaj)
    ->ArgNames({"kind", "n"})
    ->Args({Random, 1'000'000})
    ->Args({Ascending, 10'000})
    ->Args({Ascending, 30'000})
    ->Unit(benchmark::kMillisecond);

}  // namespace
