// bst-smaller-sums as the program runs it against the plain rendering of its
// rewrite, which counts equal values over the whole tree for every node.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "tests/support/lists.h"
#include "tests/support/reference_rewrite.h"
#include "toolkit/run/program.h"

namespace programs {
extern const tree::Program bst_smaller_sums;
}

namespace {

// 20,000 values in -50..50: many repeats, as the rewrite's counts need.
std::vector<std::int32_t> repeatedValues() {
  std::mt19937 rng(7);
  std::vector<std::int32_t> values(20'000);
  for (auto& v : values) v = static_cast<std::int32_t>(rng() % 101) - 50;
  return values;
}

void BM_SmallerSumsProgram(benchmark::State& state) {
  const std::string input = treetest::countedInput(repeatedValues());
  for (auto _ : state) benchmark::DoNotOptimize(tree::runInProcess(programs::bst_smaller_sums, input).out.size());
}
BENCHMARK(BM_SmallerSumsProgram)->Unit(benchmark::kMillisecond);

void BM_SmallerSumsPlainRendering(benchmark::State& state) {
  const std::vector<std::int32_t> values = repeatedValues();
  for (auto _ : state) benchmark::DoNotOptimize(treetest::reference::bstSmallerSums(values).size());
}
BENCHMARK(BM_SmallerSumsPlainRendering)->Unit(benchmark::kMillisecond);

}  // namespace
