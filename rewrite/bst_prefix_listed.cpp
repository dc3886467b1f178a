// bst-prefix-listed: reads a counted list into a plain search tree, lists it in
// pre-order on one line, replaces every value by the sum of the values before
// it in order, and lists the tree in pre-order again, with no final newline.
#include "toolkit/arith.h"
#include "toolkit/input.h"
#include "toolkit/node.h"
#include "toolkit/program.h"
#include "toolkit/search_tree.h"
#include "toolkit/walk.h"

namespace {

using namespace tree;

constexpr KeyOrder kOrder{Value, Direction::Ascending, TieSide::TieRight};

// Each value as " %d ", so neighbours are two blanks apart.
void stampa(Output& out, Node* root) {
  preOrder(root, [&out](Node& node) {
    writeChar(out, ' ');
    writeInt(out, node.val);
    writeChar(out, ' ');
  });
}

// Each value becomes the running sum of the values before it in order.
void transformacija(Node* root, std::int32_t& sum) {
  inOrder(root, [&sum](Node& node) {
    const std::int32_t old = node.val;
    node.val = sum;
    sum = wrappingAdd(sum, old);
  });
}

int run(Input& in, Output& out) {
  Arena arena;
  SearchTreeIndex tree;  // builds the plain descent's tree in logarithmic time per value
  readCounted(in, [&](std::int32_t value) { dodaj(arena, tree, value, kOrder); });
  Node* root = tree.root;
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
