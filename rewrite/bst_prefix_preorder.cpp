// bst-prefix-preorder: reads a counted list into a plain search tree, writes a
// separator, replaces every value by the sum of the values before it in order,
// and lists the rewritten tree in pre-order, one value per line.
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

// Reads the counted list into a new tree and returns its root (null when empty).
Node* formiraj(Arena& arena, Input& in) { return readSearchTree(arena, in, kOrder).root; }

// Each value becomes the running sum of the values before it in order.
void transformisi(Node* root, std::int32_t& sum) { replaceByPrefixSums(root, sum); }

void ispisOrder(Output& out, Node* root) { listPreOrder(out, root, "", "\n"); }

int run(Input& in, Output& out) {
  Arena arena;
  Node* root = formiraj(arena, in);
  if (out.dot) {
    writeDotRewrite(out, "bst-prefix-preorder", root, kOrder, [root] {
      std::int32_t sum = 0;
      transformisi(root, sum);
    });
    return 0;
  }
  writeText(out, "\n--------------\n");
  std::int32_t sum = 0;
  transformisi(root, sum);
  ispisOrder(out, root);
  return 0;
}

}  // namespace

namespace programs {
extern const tree::Program bst_prefix_preorder{
    "bst-prefix-preorder",
    run,
    tree::ListForm::Counted,
    "3 2 1 3",
    "Writes a separator line, then the search tree in pre-order, one value per line, with every "
    "value replaced by the sum of the values before it in order.",
    0};
}
