// bst-prefix-preorder: reads a counted list into a plain search tree, writes a
// separator, replaces every value by the sum of the values before it in order,
// and lists the rewritten tree in pre-order, one value per line.
//
// The tree is held by its in-order (InOrderTree, tree/search_tree.h): the rewrite
// is then one pass in sequence and the listing a scatter and a pass.
#include <string_view>

#include "toolkit/run/input.h"
#include "toolkit/run/program.h"
#include "toolkit/show/listing.h"
#include "toolkit/show/program_graph.h"
#include "toolkit/tree/rewrite.h"
#include "toolkit/tree/search_tree.h"

namespace {

using namespace tree;

constexpr KeyOrder kOrder{Value, Direction::Ascending, TieSide::TieRight};

// What the picture (--dot) says became of the values.
constexpr std::string_view kRewritten = "each value replaced by the sum of the values before it in order";

// Reads the counted list into a new tree; its shape is kept only for a picture of it.
InOrderTree formiraj(Input& in, bool withShape) {
  return readInOrderTree(in, kOrder, withShape ? InOrderLinks::With : InOrderLinks::Without);
}

// Each value becomes the running sum of the values before it in order.
void transformisi(InOrderTree& tree, std::int32_t& sum) { replaceByPrefixSums({tree.values.data(), tree.count}, sum); }

void ispisOrder(Output& out, const InOrderTree& tree) { listPreOrder(out, tree, "", "\n"); }

int run(Input& in, Output& out) {
  InOrderTree tree = formiraj(in, out.dot != nullptr);
  if (out.dot) {
    writeGraph(out, tree, [](InOrderTree& t) {
      std::int32_t sum = 0;
      transformisi(t, sum);
    });
    return 0;
  }
  writeText(out, "\n--------------\n");
  std::int32_t sum = 0;
  transformisi(tree, sum);
  ispisOrder(out, tree);
  return 0;
}

}  // namespace

namespace programs {
extern const tree::Program TREE_PROGRAM_RECORD{
    .name = "bst-prefix-preorder",
    .run = run,
    .form = tree::ListForm::Counted,
    .example = "3 2 1 3",
    .prints =
        "Writes a separator line, then the search tree in pre-order, one value per line, with every "
        "value replaced by the sum of the values before it in order.",
    .builds = tree::Builds::SearchTree,
    .order = kOrder,
    .rewrites = true,
    .title = kRewritten,
};
}
