// bst-shift-drawn: reads a counted list into a search tree ordered from the
// greatest value down, shifts every value one place along the in-order walk
// (the first gets 0, the last is dropped), and draws the shifted tree.
#include <string_view>

#include "toolkit/run/input.h"
#include "toolkit/run/program.h"
#include "toolkit/show/draw.h"
#include "toolkit/show/program_graph.h"
#include "toolkit/tree/node.h"
#include "toolkit/tree/search_tree.h"
#include "toolkit/tree/walk.h"

namespace {

using namespace tree;

constexpr KeyOrder kOrder{Value, Direction::Descending, TieSide::TieRight};
constexpr DrawStyle kStyle{IndentUnit::FourSpaces, KeyEnd::KeyNoNewline};

// What the picture (--dot) says became of the values.
constexpr std::string_view kRewritten =
    "each value replaced by the one before it in order, the greatest first;\nthe first by 0";

// Each record takes the carried value and leaves its own old value in its
// place, so the carried cell ends holding the old value of the last record.
void zameni(Node* root, std::int32_t& carried) {
  inOrder(root, [&carried](Node& node) {
    const std::int32_t old = node.val;
    node.val = carried;
    carried = old;
  });
}

int run(Input& in, Output& out) {
  Arena arena;
  Node* root = readSearchTree(arena, in, kOrder).root;
  std::int32_t carried = 0;
  if (out.dot) {
    writeGraph(out, root, [&] { zameni(root, carried); });
    return 0;
  }
  zameni(root, carried);
  vizuelniPrikaz(out, root, 0, kStyle);
  return 0;
}

}  // namespace

namespace programs {
extern const tree::Program TREE_PROGRAM_RECORD{
    .name = "bst-shift-drawn",
    .run = run,
    .form = tree::ListForm::Counted,
    .example = "3 2 1 3",
    .prints =
        "Draws the search tree, ordered from the greatest value down, with every value replaced by the "
        "one before it in order and the first by 0. A sorted list builds a tree as deep as the list is "
        "long, so its drawing grows with the square of the length: 10,000 sorted values draw 400 MB.",
    .builds = tree::Builds::SearchTree,
    .order = kOrder,
    .drawsTree = true,
    .rewrites = true,
    .title = kRewritten,
};
}
