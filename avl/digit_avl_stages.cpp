// digit-avl-stages: reads a zero-terminated list into a height-tracked AVL
// tree ordered by the digit sum each node stores, writes a word after each
// stage of handling a value, and prints the sum of all leaves.
#include <string_view>

#include "toolkit/avl/height.h"
#include "toolkit/fast/fingers.h"
#include "toolkit/run/input.h"
#include "toolkit/run/output.h"
#include "toolkit/run/program.h"
#include "toolkit/show/program_graph.h"
#include "toolkit/show/steps.h"
#include "toolkit/tree/arena.h"
#include "toolkit/tree/arith.h"
#include "toolkit/tree/order.h"

namespace {

using namespace tree;

// A HeightNode with the node's key kept alongside, computed once. A digit sum
// fits in 16 bits beside the height and tilt, which keeps the record as small
// as a HeightNode.
struct SodNode {
  std::int32_t val;
  AvlHeight h;
  Tilt tilt;
  std::int16_t sod;  // zbirCifara(val, PositiveOnly), set before insertion
  SodNode* left;
  SodNode* right;
};

// The insertion compares stored keys; they equal the order's keys of the values.
std::int32_t entryKey(const SodNode& node, const KeyOrder& /*order*/) { return node.sod; }

constexpr DigitSumRule kRule = DigitSumRule::PositiveOnly;
// 0 and every negative value have key 0. Equal keys go right.
constexpr KeyOrder kOrder{digitSum(kRule), Direction::Ascending, TieSide::TieRight};

// Ten digits of at most 9 each add up to far less than 16 bits hold.
void calcSOD(SodNode& node) { node.sod = static_cast<std::int16_t>(zbirCifara(node.val, kRule)); }

// The record of `value`, its key stored, with the words of the two stages
// that make it.
template <class Stage>
SodNode* makeSodNode(Arena& arena, std::int32_t value, Stage&& stage) {
  SodNode* node = makeRecord<SodNode>(arena);
  node->val = value;
  node->h = 1;
  stage("odje");
  calcSOD(*node);
  stage("napravih");
  return node;
}

// The sum of the leaves at every depth; exact heights make `h` 1 exactly at the leaves.
std::int32_t solve(const SodNode* node) {
  if (node == nullptr) return 0;
  if (node->h == 1) return node->val;
  prefetch(node->right);  // on its way while the left subtree is summed
  return wrappingAdd(solve(node->left), solve(node->right));
}

int run(Input& in, Output& out) {
  Arena arena;
  SodNode* root = nullptr;
  if (out.steps) {  // by ubaci itself, each step told in place of the words
    traceUntilZero<SodNode>(in, out,
                            [&](std::int32_t value) { return makeSodNode(arena, value, [](std::string_view) {}); });
    return 0;
  }
  // A picture of the tree (--dot) takes the place of every word.
  const auto stage = [&out](std::string_view word) {
    if (!out.dot) writeText(out, word);
  };
  KeyFingers<SodNode>& fingers = keyFingersIn<SodNode>(arena);
  readUntilZero(in, [&](std::int32_t value) {
    stage("nsm puko");
    SodNode* node = makeSodNode(arena, value, stage);
    // Where ubaci(root, node, kOrder) puts it; the digit sum's finger finds
    // that place without the descent (fast/fingers.h).
    ubaciByFinger(root, node, kOrder, fingers);
    stage("ubacih");
  });
  if (out.dot) {
    writeGraph(out, root);
    return 0;
  }
  writeInt(out, solve(root));
  return 0;
}

}  // namespace

namespace programs {
extern const tree::Program TREE_PROGRAM_RECORD{
    .name = "digit-avl-stages",
    .run = run,
    .form = tree::ListForm::ZeroTerminated,
    .example = "1 2 3 0",
    .prints =
        "Writes the words \"nsm puko\", \"odje\", \"napravih\" and \"ubacih\" for each value inserted into "
        "an AVL tree ordered by digit sum, then the sum of all its leaves, with no newline.",
    .builds = tree::Builds::HeightAvl,
    .order = kOrder,
    .writesWhileReading = true,
    .sum = tree::DotMarks::Leaves,
    .title = "sum of the leaves",
};
}
