// bst-prefix-listed: reads a counted list into a plain search tree, lists it in
// pre-order on one line, replaces every value by the sum of the values before
// it in order, and lists the tree in pre-order again, with no final newline.
//
// The tree is held by its in-order (InOrderTree, tree/search_tree.h): the rewrite
// is then one pass in sequence and each listing a scatter and a pass.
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

// Each value as " %d ", so neighbours are two blanks apart.
void stampa(Output& out, const InOrderTree& tree) { listPreOrder(out, tree, " ", " "); }

// Each value becomes the running sum of the values before it in order.
void transformacija(InOrderTree& tree, std::int32_t& sum) {
  replaceByPrefixSums({tree.values.data(), tree.count}, sum);
}

int run(Input& in, Output& out) {
  InOrderTree tree = readInOrderTree(in, kOrder, out.dot ? InOrderLinks::With : InOrderLinks::Without);
  if (out.dot) {
    writeGraph(out, tree, [](InOrderTree& t) {
      std::int32_t sum = 0;
      transformacija(t, sum);
    });
    return 0;
  }
  stampa(out, tree);
  writeChar(out, '\n');
  std::int32_t sum = 0;
  transformacija(tree, sum);
  stampa(out, tree);
  return 0;
}

}  // namespace

namespace programs {
extern const tree::Program TREE_PROGRAM_RECORD{
    .name = "bst-prefix-listed",
    .run = run,
    .form = tree::ListForm::Counted,
    .example = "3 2 1 3",
    .prints =
        "Lists the search tree in pre-order, replaces every value by the sum of the values before it in "
        "order, and lists the tree in pre-order again.",
    .builds = tree::Builds::SearchTree,
    .order = kOrder,
    .rewrites = true,
    .title = kRewritten,
};
}
