// bst-offset-sums: reads a counted list into a plain search tree, rewrites
// every value from an offset carried down the tree and the old values of its
// left subtree, and lists the rewritten tree in pre-order.
//
// The tree is held by its in-order with its shape (InOrderTree, tree/search_tree.h),
// so the rewrite is one pass in sequence and the listing a scatter and a pass.
#include <cstdint>
#include <string_view>

#include "toolkit/run/input.h"
#include "toolkit/run/program.h"
#include "toolkit/show/listing.h"
#include "toolkit/show/program_graph.h"
#include "toolkit/tree/arith.h"
#include "toolkit/tree/search_tree.h"

namespace {

using namespace tree;

constexpr KeyOrder kOrder{Value, Direction::Ascending, TieSide::TieRight};

// What the picture (--dot) says became of the values.
constexpr std::string_view kRewritten =
    "each value replaced by the sum of the values before it in order,\nless each ancestor whose right child holds the "
    "same value\nand in whose right subtree it lies";

// Each record becomes its offset plus the old values of its left subtree. The
// root's offset is `offset`; a left child inherits its parent's offset, and a
// right child its parent's new value, plus the parent's old value when the
// child holds a greater one (an equal child gets no share of it).
//
// Along the in-order: the records of a left chain share one offset, and the
// chain whose subtree starts at place s > 0 is the right subtree of record
// s - 1. With sum(i) the old values before record i, a record's new value is
// sum(i) + carried(s - 1) (`offset` when s is 0), where carried(x) is what
// record x hands on: its new value and perhaps its old one, less the sum up to
// its right subtree, sum(x + 1). Records before i are rewritten already, and
// the ones after it, its right child among them, still hold their old values.
void solve(InOrderTree& tree, std::int32_t offset) {
  // carried(x) takes the place of subtreeStart[x] once that has been read.
  auto* const carried = reinterpret_cast<std::int32_t*>(tree.subtreeStart.data());
  std::int32_t sum = 0;  // old values of the records rewritten so far
  for (std::size_t i = 0; i < tree.count; ++i) {
    const std::uint32_t start = tree.subtreeStart[i];
    const std::int32_t fromAbove = start == 0 ? offset : carried[start - 1];
    const std::int32_t old = tree.values[i];
    tree.values[i] = wrappingAdd(sum, fromAbove);
    const std::uint32_t right = tree.rightChild[i];
    const bool sharesOld = right != tree.count && old < tree.values[right];
    carried[i] = sharesOld ? fromAbove : wrappingSub(fromAbove, old);
    sum = wrappingAdd(sum, old);
  }
}

void printTree(Output& out, const InOrderTree& tree) { listPreOrder(out, tree, "", "\n"); }

int run(Input& in, Output& out) {
  InOrderTree tree = readInOrderTree(in, kOrder, InOrderLinks::With);
  if (out.dot) {
    writeGraph(out, tree, [](InOrderTree& t) { solve(t, 0); });
    return 0;
  }
  solve(tree, 0);
  printTree(out, tree);
  return 0;
}

}  // namespace

namespace programs {
extern const tree::Program TREE_PROGRAM_RECORD{
    .name = "bst-offset-sums",
    .run = run,
    .form = tree::ListForm::Counted,
    .example = "4 5 8 7 9",
    .prints =
        "Lists the search tree in pre-order, one value per line, with every value replaced by the sum "
        "of the values before it in order, less each ancestor whose right child holds the same value "
        "as it.",
    .builds = tree::Builds::SearchTree,
    .order = kOrder,
    .rewrites = true,
    .title = kRewritten,
};
}
