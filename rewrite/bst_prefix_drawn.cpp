// bst-prefix-drawn: reads a counted list into a plain search tree, draws it,
// replaces every value by the sum of the values before it in order, and draws
// the tree again.
#include <string_view>

#include "toolkit/run/input.h"
#include "toolkit/run/program.h"
#include "toolkit/show/draw.h"
#include "toolkit/show/program_graph.h"
#include "toolkit/tree/node.h"
#include "toolkit/tree/rewrite.h"
#include "toolkit/tree/search_tree.h"

namespace {

using namespace tree;

constexpr KeyOrder kOrder{Value, Direction::Ascending, TieSide::TieRight};
constexpr DrawStyle kStyle{IndentUnit::FourSpaces, KeyEnd::KeyNewline};

// What the picture (--dot) says became of the values.
constexpr std::string_view kRewritten = "each value replaced by the sum of the values before it in order";

// Each value becomes the running sum of the values before it in order.
void transform(Node* root, std::int32_t& sum) { replaceByPrefixSums(root, sum); }

int run(Input& in, Output& out) {
  Arena arena;
  Node* root = readSearchTree(arena, in, kOrder).root;
  if (out.dot) {
    writeGraph(out, root, [root] {
      std::int32_t sum = 0;
      transform(root, sum);
    });
    return 0;
  }
  vizuelniPrikaz(out, root, 0, kStyle);
  std::int32_t sum = 0;
  transform(root, sum);
  writeText(out, "\n\n");
  vizuelniPrikaz(out, root, 0, kStyle);
  return 0;
}

}  // namespace

namespace programs {
extern const tree::Program TREE_PROGRAM_RECORD{
    .name = "bst-prefix-drawn",
    .run = run,
    .form = tree::ListForm::Counted,
    .example = "3 2 1 3",
    .prints =
        "Draws the search tree sideways, replaces every value by the sum of the values before it in "
        "order, and draws the tree again. A sorted list builds a tree as deep as the list is long, so "
        "its drawing grows with the square of the length: 10,000 sorted values draw 800 MB.",
    .builds = tree::Builds::SearchTree,
    .order = kOrder,
    .drawsTree = true,
    .rewrites = true,
    .title = kRewritten,
};
}
