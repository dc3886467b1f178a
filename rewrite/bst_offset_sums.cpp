// bst-offset-sums: reads a counted list into a plain search tree, rewrites
// every value in one pass that carries an offset down the tree and hands the
// subtree sums back up, and lists the rewritten tree in pre-order.
#include <cstdint>
#include <vector>

#include "toolkit/arith.h"
#include "toolkit/input.h"
#include "toolkit/listing.h"
#include "toolkit/node.h"
#include "toolkit/program.h"
#include "toolkit/search_tree.h"

namespace {

using namespace tree;

constexpr KeyOrder kOrder{Value, Direction::Ascending, TieSide::TieRight};

// Rewrites the subtree at `root`, which must not be empty: each record becomes
// its offset plus the old values of its left subtree, and passes its own old
// value on to its right child only when that child holds a greater one.
// Returns the wrapped sum of the subtree's old values.
//
// The recursion is kept as a stack of calls, each resumed where it left off,
// so that a tree as high as its input costs no machine stack; the records are
// rewritten in the same order and get the same values.
std::int32_t solve(Node* root, std::int32_t offset) {
  enum class Step : std::uint8_t { Enter, LeftDone, RightDone };
  struct Call {
    Node* node;
    std::int32_t offset;
    std::int32_t old;      // the record's value before the rewrite
    std::int32_t leftSum;  // what the call on the left child returned
    Step step;
  };
  std::vector<Call> calls{{root, offset, 0, 0, Step::Enter}};
  std::int32_t returned = 0;  // result of the call that finished last
  for (;;) {
    Call& call = calls.back();
    switch (call.step) {
      case Step::Enter:
        call.old = call.node->val;
        call.step = Step::LeftDone;
        if (call.node->left != nullptr) {
          calls.push_back({call.node->left, call.offset, 0, 0, Step::Enter});
          continue;
        }
        returned = 0;
        [[fallthrough]];
      case Step::LeftDone:
        call.leftSum = returned;
        call.node->val = wrappingAdd(call.offset, call.leftSum);
        call.step = Step::RightDone;
        if (Node* right = call.node->right; right != nullptr) {
          // The right child still holds its old value; an equal one gets no share of this record's.
          const std::int32_t passed = call.old < right->val ? wrappingAdd(call.node->val, call.old) : call.node->val;
          calls.push_back({right, passed, 0, 0, Step::Enter});
          continue;
        }
        returned = 0;
        [[fallthrough]];
      case Step::RightDone:
        returned = wrappingAdd(wrappingAdd(call.old, call.leftSum), returned);
        calls.pop_back();
        if (calls.empty()) return returned;
    }
  }
}

void printTree(Output& out, Node* root) { listPreOrder(out, root, "", "\n"); }

int run(Input& in, Output& out) {
  Arena arena;
  Node* root = readSearchTree(arena, in, kOrder).root;
  if (root != nullptr) solve(root, 0);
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
