// bst-offset-sums: reads a counted list into a plain search tree, rewrites
// every value from an offset carried down the tree and the old values of its
// left subtree, and lists the rewritten tree in pre-order.
#include <cstdint>
#include <vector>

#include "toolkit/arith.h"
#include "toolkit/dot.h"
#include "toolkit/input.h"
#include "toolkit/listing.h"
#include "toolkit/node.h"
#include "toolkit/program.h"
#include "toolkit/search_tree.h"
#include "toolkit/walk.h"

namespace {

using namespace tree;

constexpr KeyOrder kOrder{Value, Direction::Ascending, TieSide::TieRight};

// Each record becomes its offset plus the old values of its left subtree. The
// root's offset is `offset`; a left child inherits its parent's offset, and a
// right child its parent's new value, plus the parent's old value when the
// child holds a greater one (an equal child gets no share of it).
void solve(Node* root, std::int32_t offset) {
  struct Noted {
    std::int32_t offset;
    // `sum` on arrival: what is added to it before the record's turn is its left subtree.
    std::int32_t sumBefore;
  };
  std::vector<Noted> waiting;  // per record reached and not yet rewritten, innermost last
  std::int32_t sum = 0;        // old values of the records rewritten so far
  std::int32_t next = offset;  // the offset of the next record reached
  inOrder(
      root,
      [&](Node&) {
        waiting.push_back({next, sum});
      },
      [&](Node& node) {
        const Noted noted = waiting.back();
        waiting.pop_back();
        const std::int32_t old = node.val;
        node.val = wrappingAdd(noted.offset, wrappingSub(sum, noted.sumBefore));
        sum = wrappingAdd(sum, old);
        // Only the right child can be reached before the next turn, and it still holds its old value.
        next = node.right != nullptr && old < node.right->val ? wrappingAdd(node.val, old) : node.val;
      });
}

void printTree(Output& out, Node* root) { listPreOrder(out, root, "", "\n"); }

int run(Input& in, Output& out) {
  Arena arena;
  Node* root = readSearchTree(arena, in, kOrder).root;
  if (out.dot) {
    writeDotRewrite(out, "bst-offset-sums", root, kOrder, [root] { solve(root, 0); });
    return 0;
  }
  solve(root, 0);
  printTree(out, root);
  return 0;
}

}  // namespace

namespace programs {
extern const tree::Program bst_offset_sums{
    "bst-offset-sums",
    run,
    tree::ListForm::Counted,
    "4 5 8 7 9",
    "Lists the search tree in pre-order, one value per line, with every value replaced by the sum "
    "of the values before it in order, less each ancestor whose right child holds the same value "
    "as it.",
    0};
}
