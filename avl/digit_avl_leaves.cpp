// digit-avl-leaves: reads a zero-terminated list into a balance-factor AVL
// tree ordered by digit sum, lists the values in order and ends the line
// with the sum of all leaves.
#include "toolkit/avl/balance.h"
#include "toolkit/fast/fingers.h"
#include "toolkit/run/input.h"
#include "toolkit/run/output.h"
#include "toolkit/run/program.h"
#include "toolkit/show/listing.h"
#include "toolkit/show/program_graph.h"
#include "toolkit/show/steps.h"
#include "toolkit/tree/arith.h"
#include "toolkit/tree/keyed_node.h"
#include "toolkit/tree/walk.h"

namespace {

using namespace tree;

// 0 and every negative value have key 0. Equal keys go left, so they are
// listed in the reverse of their input order.
constexpr KeyOrder kOrder{digitSum(DigitSumRule::PositiveOnly), Direction::Ascending, TieSide::TieLeft};

// Lists the values in order, each followed by a space, and returns
// zbirListova, the sum of the leaves at every depth, added up on the same walk
// (in lanes, tree/walk.h): a wrapping sum comes out the same in any order.
std::int32_t stampaj(Output& out, const KeyedBalanceNode* root) {
  std::int32_t zbirListova = 0;
  walkByFactors<WalkOrder::InOrder>(root, depthByFactors(root), [&](const KeyedBalanceNode& node, std::int32_t) {
    writeIntBetween(out, {}, node.val, " ");
    // Half the records are leaves, at random: a choice of the addend, not a
    // branch.
    const bool leaf = (node.left == nullptr) & (node.right == nullptr);
    zbirListova = wrappingAdd(zbirListova, leaf ? node.val : 0);
  });
  return zbirListova;
}

int run(Input& in, Output& out) {
  Arena arena;
  KeyedBalanceNode* root = nullptr;
  if (out.steps) {  // by dodaj itself, each step told
    traceUntilZero<KeyedBalanceNode>(in, out,
                                     [&](std::int32_t value) { return keyedBalanceLeaf(arena, value, kOrder); });
    return 0;
  }
  // Each value goes where dodaj(root, leaf, kOrder) puts it; its digit sum's
  // finger finds that place without the descent (fast/fingers.h).
  KeyFingers<KeyedBalanceNode>& fingers = keyFingersIn<KeyedBalanceNode>(arena);
  readUntilZero(
      in, [&](std::int32_t value) { dodajByFinger(root, keyedBalanceLeaf(fingers, value, kOrder), kOrder, fingers); });
  if (out.dot) {
    writeGraph(out, root);
    return 0;
  }
  const std::int32_t zbirListova = stampaj(out, root);
  writeInt(out, zbirListova);
  writeChar(out, ' ');
  return 0;
}

}  // namespace

namespace programs {
extern const tree::Program TREE_PROGRAM_RECORD{
    .name = "digit-avl-leaves",
    .run = run,
    .form = tree::ListForm::ZeroTerminated,
    .example = "12 21 3 0",
    .prints =
        "Lists the values of the AVL tree ordered by digit sum in order, each followed by a space, then "
        "the sum of all its leaves and a space, with no newline.",
    .builds = tree::Builds::BalanceAvl,
    .order = kOrder,
    .sum = tree::DotMarks::Leaves,
    .title = "sum of the leaves",
};
}
