// The --dot graph of a million records (show/dot.h) written to /dev/null:
// a height-tracked AVL tree of random values, whose in-order walks meet the
// records all over memory, the same of sorted values, met in the order they
// were made, and a chain of a million as a plain tree of sorted values is.
// The AVL graphs are value-avl-deepest's, the last level filled and summed
// in the label; the chain's is a rewrite program's tree, nothing filled.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench/inputs.h"
#include "bench/null_output.h"
#include "toolkit/avl/height.h"
#include "toolkit/run/output.h"
#include "toolkit/show/dot.h"
#include "toolkit/tree/arena.h"
#include "toolkit/tree/node.h"

namespace {

using namespace tree;

constexpr std::int64_t kRecords = 1'000'000;
constexpr KeyOrder kOrder{Value, Direction::Ascending, TieSide::TieReject};

// Writes the graph `write(out)` makes once per iteration, counting records.
template <class Write>
void writeToNull(benchmark::State& state, Write&& write) {
  treebench::writeToNull(state, kRecords, write);
}

void BM_DotAvlTree(benchmark::State& state) {
  Arena arena;
  HeightNode* root = nullptr;
  for (const std::int32_t v : treebench::makeInput(state.range(0), kRecords)) root = ubaci(arena, root, v, kOrder);
  const DotTree shown{'a', kOrder, DotMarks::LastLevel};
  writeToNull(state, [&](Output& out) {
    writeDotGraph(out, "value-avl-deepest", static_cast<const HeightNode*>(root), shown, "sum of the deepest leaves");
  });
}
BENCHMARK(BM_DotAvlTree)
    ->Arg(treebench::Random)
    ->Arg(treebench::Ascending)
    ->Unit(benchmark::kMillisecond)
    ->ArgNames({"input"});

void BM_DotChain(benchmark::State& state) {
  std::vector<Node> chain(static_cast<std::size_t>(kRecords));
  for (std::size_t i = 0; i < chain.size(); ++i)
    chain[i] = {static_cast<std::int32_t>(i + 1), nullptr, i + 1 < chain.size() ? &chain[i + 1] : nullptr};
  const DotTree shown{'a', kOrder};
  writeToNull(state, [&](Output& out) { writeDotTree(out, static_cast<const Node*>(chain.data()), shown); });
}
BENCHMARK(BM_DotChain)->Unit(benchmark::kMillisecond);

}  // namespace
