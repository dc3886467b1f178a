// AVL insertion against std::multiset<int>, the library baseline that the
// AVL programs are held to (bench/multiset_yardstick.cpp does the same as a
// whole program).
//
// The multiset runs are here already; the balance-factor dodaj (avl_balance.h)
// and the height-tracked ubaci (avl_height.h) join them as BM_BalanceDodaj and
// BM_HeightUbaci, with the same arguments, once those headers are in the
// toolkit.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <set>
#include <vector>

namespace {

enum InputKind : std::int64_t { Random, Ascending };

std::vector<std::int32_t> makeInput(std::int64_t kind, std::int64_t count) {
  std::mt19937 rng(42);
  std::vector<std::int32_t> values(static_cast<std::size_t>(count));
  for (auto& v : values) v = static_cast<std::int32_t>(rng());
  if (kind == Ascending) std::sort(values.begin(), values.end());
  return values;
}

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

// BM_BalanceDodaj and BM_HeightUbaci go here.

}  // namespace
