// The toolkit writer against printf: decimal numbers one to a line, and the
// sideways drawing (writeInt and razmak through vizuelniPrikaz) against the
// same drawing made with printf and fputs. Everything goes to /dev/null
// through a descriptor or a fully buffered FILE, so only formatting and
// buffering are measured.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>
#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

#include "toolkit/run/output.h"
#include "toolkit/show/draw.h"
#include "toolkit/tree/node.h"
#include "toolkit/tree/search_tree.h"

namespace {

using namespace tree;

constexpr std::int64_t kNumbers = 10'000'000;
constexpr KeyOrder kOrder{Value, Direction::Ascending, TieSide::TieRight};
constexpr DrawStyle kStyle{IndentUnit::FourSpaces, KeyEnd::KeyNewline};

std::vector<std::int32_t> randomValues(std::int64_t count, std::uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<std::int32_t> values(static_cast<std::size_t>(count));
  for (auto& v : values) v = static_cast<std::int32_t>(rng());
  return values;
}

void BM_WriteInt(benchmark::State& state) {
  const std::vector<std::int32_t> values = randomValues(kNumbers, 1);
  const int sink = open("/dev/null", O_WRONLY);
  for (auto _ : state) {
    Output out = outputToDescriptor(sink);
    for (const std::int32_t v : values) {
      writeInt(out, v);
      writeChar(out, '\n');
    }
    flush(out);
  }
  close(sink);
  state.SetItemsProcessed(state.iterations() * kNumbers);
}
BENCHMARK(BM_WriteInt)->Unit(benchmark::kMillisecond);

void BM_PrintfInt(benchmark::State& state) {
  const std::vector<std::int32_t> values = randomValues(kNumbers, 1);
  std::FILE* sink = std::fopen("/dev/null", "w");
  for (auto _ : state) {
    for (const std::int32_t v : values) std::fprintf(sink, "%d\n", v);
    std::fflush(sink);
  }
  std::fclose(sink);
  state.SetItemsProcessed(state.iterations() * kNumbers);
}
BENCHMARK(BM_PrintfInt)->Unit(benchmark::kMillisecond);

// The drawing written the obvious way, with stdio, recursing over the tree.
void drawWithPrintf(std::FILE* f, const Node* node, int depth) {
  if (node == nullptr) {
    for (int i = 0; i < depth; ++i) std::fputs("    ", f);
    std::fputs("~\n", f);
    return;
  }
  drawWithPrintf(f, node->right, depth + 1);
  for (int i = 0; i < depth; ++i) std::fputs("    ", f);
  std::fprintf(f, "%d\n", node->val);
  drawWithPrintf(f, node->left, depth + 1);
}

// Arg 0: a random tree of 10^5 records, about 40 levels high, where the
// numbers dominate. Arg 1: an ascending chain of 3000 records, where the
// indentation does (about 18 MB of blanks per drawing).
struct DrawnTree {
  Arena arena;
  Node* root = nullptr;
  std::int64_t bytes = 0;
  explicit DrawnTree(std::int64_t kind) {
    std::vector<std::int32_t> values;
    if (kind == 0) {
      values = randomValues(100'000, 2);
    } else {
      for (std::int32_t v = 0; v < 3000; ++v) values.push_back(v);
    }
    root = buildSearchTree(arena, values, kOrder).root;
    Output text = outputToString();
    vizuelniPrikaz(text, root, 0, kStyle);
    flush(text);
    bytes = static_cast<std::int64_t>(text.collected.size());
  }
};

void BM_DrawToolkit(benchmark::State& state) {
  const DrawnTree tree(state.range(0));
  const int sink = open("/dev/null", O_WRONLY);
  for (auto _ : state) {
    Output out = outputToDescriptor(sink);
    vizuelniPrikaz(out, tree.root, 0, kStyle);
    flush(out);
  }
  close(sink);
  state.SetBytesProcessed(state.iterations() * tree.bytes);
}
BENCHMARK(BM_DrawToolkit)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_DrawPrintf(benchmark::State& state) {
  const DrawnTree tree(state.range(0));
  std::FILE* sink = std::fopen("/dev/null", "w");
  for (auto _ : state) {
    drawWithPrintf(sink, tree.root, 0);
    std::fflush(sink);
  }
  std::fclose(sink);
  state.SetBytesProcessed(state.iterations() * tree.bytes);
}
BENCHMARK(BM_DrawPrintf)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
