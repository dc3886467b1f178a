// bst-prefix-listed: reads a counted list into a plain search tree, lists it in
// pre-order on one line, replaces every value by the sum of the values before
// it in order, and lists the tree in pre-order again, with no final newline.
#include "toolkit/dot.h"
#include "toolkit/input.h"
#include "toolkit/listing.h"
#include "toolkit/node.h"
#include "toolkit/program.h"
#include "toolkit/rewrite.h"
#include "toolkit/search_tree.h"

namespace {

using namespace tree;

constexpr KeyOrder kOrder{Value, Direction::Ascending, TieSide::TieRight};

// Each value as " %d ", so neighbours are two blanks apart.
void stampa(Output& out, Node* root) { listPreOrder(out, root, " ", " "); }

// Each value becomes the running sum of the values before it in order.
void transformacija(Node* root, std::int32_t& sum) { replaceByPrefixSums(root, sum); }

int run(Input& in, Output& out) {
  Arena arena;
  Node* root = readSearchTree(arena, in, kOrder).root;
  if (out.dot) {
    writeDotRewrite(out, "bst-prefix-listed", root, kOrder, [root] {
      std::int32_t sum = 0;
      transformacija(root, sum);
    });
    return 0;
  }
  stampa(out, root);
  writeChar(out, '\n');
  std::int32_t sum = 0;
  transformacija(root, sum);
  stampa(out, root);
  return 0;
}

}  // namespace

namespace programs {
extern const tree::Program bst_prefix_listed{
    "bst-prefix-listed",
    run,
    tree::ListForm::Counted,
    "3 2 1 3",
    "Lists the search tree in pre-order, replaces every value by the sum of the values before it in "
    "order, and lists the tree in pre-order again.",
    0};
}
