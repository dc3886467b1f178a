// The walks that follow a big AVL program's build, alone: the walks in lanes
// with a visit that only reads the record, the plain iterative walk beside
// them, and what the programs write on them (the sideways drawing, a trace
// line per record, a listing), on trees of 10^7 records built from a random
// list the way the programs build them, so that the records lie in memory as
// theirs do. Everything written goes to /dev/null.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <string_view>

#include "bench/null_output.h"
#include "toolkit/avl/balance.h"
#include "toolkit/fast/batches.h"
#include "toolkit/fast/fingers.h"
#include "toolkit/run/input.h"
#include "toolkit/run/output.h"
#include "toolkit/show/draw.h"
#include "toolkit/show/listing.h"
#include "toolkit/tree/arena.h"
#include "toolkit/tree/keyed_node.h"
#include "toolkit/tree/walk.h"

namespace {

using namespace tree;

constexpr std::int64_t kRecords = 10'000'000;
constexpr KeyOrder kValueOrder{Value, Direction::Ascending, TieSide::TieLeft};
constexpr KeyOrder kDigitOrder{digitSum(DigitSumRule::PositiveOnly), Direction::Ascending, TieSide::TieLeft};

// A zero-terminated list of random non-zero values.
const std::string& randomList() {
  static const std::string text = [] {
    std::mt19937 rng(7);
    std::string list;
    char digits[kLongestInt + 1];
    for (std::int64_t i = 0; i < kRecords; ++i) {
      std::int32_t v = static_cast<std::int32_t>(rng());
      if (v == 0) v = 1;
      list.append(digits, static_cast<std::size_t>(formatInt(digits, v) - digits));
      list.push_back(' ');
    }
    list += "0\n";
    return list;
  }();
  return text;
}

// value-avl-traced's tree, built by its batched build.
struct ValueTree {
  Arena arena;
  const BalanceNode* root = nullptr;
  std::int32_t height = 0;
  ValueTree() {
    Input in = inputFromString(randomList());
    root = readTreeInBatches<kValueOrder>(in, [this](std::int32_t value) { return novi(arena, value); });
    height = depthByFactors(root);
  }
};

// digit-avl-leaves's tree, built by its fingers, which keep the records of
// one key side by side.
struct DigitTree {
  Arena arena;
  KeyedBalanceNode* root = nullptr;
  std::int32_t height = 0;
  DigitTree() {
    Input in = inputFromString(randomList());
    KeyFingers<KeyedBalanceNode>& fingers = keyFingersIn<KeyedBalanceNode>(arena);
    readUntilZero(in, [&](std::int32_t value) {
      dodajByFinger(root, keyedBalanceLeaf(fingers, value, kDigitOrder), kDigitOrder, fingers);
    });
    height = depthByFactors(root);
  }
};

const ValueTree& valueTree() {
  static const ValueTree tree;
  return tree;
}

const DigitTree& digitTree() {
  static const DigitTree tree;
  return tree;
}

// Times `walkOnce(tree)` on the tree arg 0 names: 0 value-avl-traced's,
// 1 digit-avl-leaves's.
template <class WalkOnce>
void timeWalks(benchmark::State& state, WalkOnce&& walkOnce) {
  const auto timeOn = [&](const auto& tree) {  // built before the first is timed
    for (auto _ : state) walkOnce(tree);
  };
  if (state.range(0) == 0)
    timeOn(valueTree());
  else
    timeOn(digitTree());
  state.SetItemsProcessed(state.iterations() * kRecords);
}

template <WalkOrder order>
void BM_LaneWalk(benchmark::State& state) {
  timeWalks(state, [](const auto& tree) {
    std::uint32_t seen = 0;
    walkByFactors<order>(tree.root, tree.height, [&](const auto& node, std::int32_t depth) {
      seen += static_cast<std::uint32_t>(node.val) + static_cast<std::uint32_t>(depth);
    });
    benchmark::DoNotOptimize(seen);
  });
}
BENCHMARK(BM_LaneWalk<WalkOrder::InOrder>)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LaneWalk<WalkOrder::ReverseInOrder>)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LaneWalk<WalkOrder::PreOrder>)->Arg(0)->Unit(benchmark::kMillisecond);

// The plain in-order walk, which waits on one link after another.
void BM_PlainInOrder(benchmark::State& state) {
  timeWalks(state, [](const auto& tree) {
    std::uint32_t seen = 0;
    inOrder(tree.root, [&](const auto& node) { seen += static_cast<std::uint32_t>(node.val); });
    benchmark::DoNotOptimize(seen);
  });
}
BENCHMARK(BM_PlainInOrder)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Times `write(out)` into /dev/null.
template <class Write>
void timeWriting(benchmark::State& state, Write&& write) {
  treebench::writeToNull(state, kRecords, write);
}

// value-avl-traced's drawing.
void BM_DrawByFactors(benchmark::State& state) {
  const ValueTree& tree = valueTree();
  timeWriting(state, [&](Output& out) {
    drawByFactors(out, tree.root, tree.height, {IndentUnit::Tab, KeyEnd::KeyNoNewline});
  });
}
BENCHMARK(BM_DrawByFactors)->Unit(benchmark::kMillisecond);

// A line per record in pre-order, of the length and fields of
// value-avl-traced's trace lines.
void BM_TraceLines(benchmark::State& state) {
  const ValueTree& tree = valueTree();
  timeWriting(state, [&](Output& out) {
    walkByFactors<WalkOrder::PreOrder>(tree.root, tree.height, [&](const BalanceNode& node, std::int32_t depth) {
      writeIntBetween(out, "dubina - 1", tree.height - depth, ", broj - ");
      writeInt(out, node.val);
      writeChar(out, '\n');
    });
  });
}
BENCHMARK(BM_TraceLines)->Unit(benchmark::kMillisecond);

// digit-avl-leaves's listing with its leaf sum.
void BM_ListInOrder(benchmark::State& state) {
  const DigitTree& tree = digitTree();
  timeWriting(state, [&](Output& out) {
    std::uint32_t leaves = 0;
    walkByFactors<WalkOrder::InOrder>(tree.root, tree.height, [&](const KeyedBalanceNode& node, std::int32_t) {
      writeIntBetween(out, {}, node.val, " ");
      const bool leaf = (node.left == nullptr) & (node.right == nullptr);
      leaves += leaf ? static_cast<std::uint32_t>(node.val) : 0;
    });
    benchmark::DoNotOptimize(leaves);
  });
}
BENCHMARK(BM_ListInOrder)->Unit(benchmark::kMillisecond);

}  // namespace
