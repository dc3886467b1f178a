// Height-tracked AVL insertion: shapes and heights on known sequences, both
// forms and a record with a stored key, agreement with the reference on
// random input, and the programs built on it.
#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <string>
#include <vector>

#include "tests/support/agreement.h"
#include "tests/support/climb_watch.h"
#include "tests/support/lists.h"
#include "tests/support/orders.h"
#include "tests/support/records.h"
#include "tests/support/reference.h"
#include "tests/support/reference_avl.h"
#include "tests/support/rounds.h"
#include "toolkit/avl/height.h"
#include "toolkit/tree/keyed_node.h"

namespace {

using namespace tree;
using namespace treetest;
namespace ref = treetest::reference;

constexpr KeyOrder kSignedRight{digitSum(DigitSumRule::Signed), Direction::Ascending, TieSide::TieRight};
constexpr KeyOrder kPositiveRight{digitSum(DigitSumRule::PositiveOnly), Direction::Ascending, TieSide::TieRight};

// A record that keeps its key, as a program may: the insertion must read the
// key through entryKey, never from `val`.
struct KeyedNode {
  std::int32_t val;
  KeyedNode* left;
  KeyedNode* right;
  std::int32_t h;
  std::int32_t key;
};

std::int32_t entryKey(const KeyedNode& node, const KeyOrder& /*order*/) { return node.key; }

KeyedNode* keyed(Arena& arena, std::int32_t val, std::int32_t key) {
  KeyedNode* node = makeRecord<KeyedNode>(arena);
  node->val = val;
  node->h = 1;
  node->key = key;
  return node;
}

template <class Record>
std::int32_t measuredHeight(const Record* node) {
  if (node == nullptr) return 0;
  return 1 + maks(measuredHeight(node->left), measuredHeight(node->right));
}

// Empty when every `h` is the measured height, every balance is in -1..1 and
// every tilt kept is the balance; otherwise the first node that is wrong.
template <class Record>
std::string faultIn(const Record* node) {
  if (node == nullptr) return "";
  if (node->h != measuredHeight(node))
    return "node " + std::to_string(node->val) + " holds h " + std::to_string(node->h) + ", measured " +
           std::to_string(measuredHeight(node));
  if (balans(node) < -1 || balans(node) > 1) return "node " + std::to_string(node->val) + " is unbalanced";
  if constexpr (TiltedRecord<Record>)
    if (node->tilt != balans(node))
      return "node " + std::to_string(node->val) + " holds tilt " + std::to_string(node->tilt) + ", measured " +
             std::to_string(balans(node));
  std::string fault = faultIn(node->left);
  return fault.empty() ? faultIn(node->right) : fault;
}

TEST(HeightHelpers, MeasureEmptyAndPresentLinks) {
  Arena arena;
  EXPECT_EQ(visina<HeightNode>(nullptr), 0);
  EXPECT_EQ(balans<HeightNode>(nullptr), 0);
  HeightNode* root = nullptr;
  for (const std::int32_t v : {5, 3, 1}) root = ubaci(arena, root, v, kTieRight);  // rotates to 3 over 1, 5
  root->left->left = alociraj(arena, 0);                                           // hang a leaf by hand below 1
  root->left->h = 2;
  root->h = 3;
  EXPECT_EQ(visina(root), 3);
  EXPECT_EQ(balans(root), 1);
  EXPECT_EQ(balans(root->left), 1);
  EXPECT_EQ(maks(-3, -5), -3);
  EXPECT_EQ(maks(4, 4), 4);
}

TEST(Ubaci, KnownSequencesGiveKnownShapesAndHeights) {
  struct Row {
    std::vector<std::int32_t> values;
    KeyOrder order;
    std::string shape;
  };
  const std::vector<Row> rows = {
      {{}, kTieRight, "."},
      {{7}, kTieRight, "(7:1)"},
      {{1, 2, 3}, kTieRight, "(2:2 (1:1) (3:1))"},  // left rotation
      {{3, 2, 1}, kTieRight, "(2:2 (1:1) (3:1))"},  // right rotation
      {{3, 1, 2}, kTieRight, "(2:2 (1:1) (3:1))"},  // left-right double rotation
      {{1, 3, 2}, kTieRight, "(2:2 (1:1) (3:1))"},  // right-left double rotation
      {{1, 2, 3, 4, 5, 6, 7}, kTieRight, "(4:3 (2:2 (1:1) (3:1)) (6:2 (5:1) (7:1)))"},
      {{10, 20, 30, 40, 50, 25}, kTieRight, "(30:3 (20:2 (10:1) (25:1)) (40:2 . (50:1)))"},
      {{1, 2, 3, 4, 5}, kTieReject, "(2:3 (1:1) (4:2 (3:1) (5:1)))"},
      {{5, 5}, kTieReject, "(5:1)"},
      {{4, 2, 6, 2, 4, 6, 1}, kTieReject, "(4:3 (2:2 (1:1) .) (6:1))"},
      {{5, 5, 5}, kTieRight, "(5:2 (5:1) (5:1))"},
      {{5, 5, 5}, kTieLeft, "(5:2 (5:1) (5:1))"},
      {{1, 2, 3}, kDescending, "(2:2 (3:1) (1:1))"},
      {{12, 21, 30}, kSignedRight, "(21:2 (12:1) (30:1))"},  // equal keys, single rotation at 12
      {{30, 20, 11}, kSignedRight, "(11:2 (20:1) (30:1))"},  // equal key of heavy child: double rotation
      {{19, 28, 37, 46}, kPositiveRight, "(28:3 (19:1) (37:2 . (46:1)))"},
      {{-12, 3, -30}, kSignedRight, "(-30:2 (-12:1) (3:1))"},
      {{INT_MIN, INT_MAX, 1}, kTieRight, "(1:2 (-2147483648:1) (2147483647:1))"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::PrintToString(row.values));
    Arena arena;
    HeightNode* valueRoot = nullptr;
    HeightNode* nodeRoot = nullptr;
    for (const std::int32_t v : row.values) {
      valueRoot = ubaci(arena, valueRoot, v, row.order);
      nodeRoot = ubaci(nodeRoot, alociraj(arena, v), row.order);
    }
    EXPECT_EQ(heightShape(valueRoot), row.shape) << "value form";
    EXPECT_EQ(heightShape(nodeRoot), row.shape) << "node form";
  }
}

TEST(Ubaci, RefusedEntryLeavesTheTreeAndTheRecordAlone) {
  Arena arena;
  HeightNode* root = nullptr;
  for (const std::int32_t v : {4, 2, 6}) root = ubaci(root, alociraj(arena, v), kTieReject);
  const std::string before = heightShape(root);
  HeightNode* refused = alociraj(arena, 2);
  EXPECT_EQ(ubaci(root, refused, kTieReject), root);
  EXPECT_EQ(heightShape(root), before);
  EXPECT_EQ(root->left->left, nullptr);
  EXPECT_EQ(root->left->right, nullptr);
  EXPECT_EQ(refused->h, 1);
  EXPECT_EQ(refused->left, nullptr);
  EXPECT_EQ(refused->right, nullptr);
  EXPECT_EQ(ubaci(arena, root, 6, kTieReject), root);
  EXPECT_EQ(heightShape(root), before);
  // The refused record takes a new value and is linked.
  refused->val = 5;
  root = ubaci(root, refused, kTieReject);
  EXPECT_EQ(shape(root), "(4 (2) (6 (5) .))");
  EXPECT_EQ(root->right->left, refused);
}

TEST(Ubaci, NodeFormLinksTheCallersRecords) {
  Arena arena;
  std::vector<HeightNode*> made;
  HeightNode* root = nullptr;
  for (const std::int32_t v : {3, 1, 2}) {
    made.push_back(alociraj(arena, v));
    root = ubaci(root, made.back(), kTieRight);
  }
  EXPECT_EQ(root, made[2]);
  EXPECT_EQ(root->left, made[1]);
  EXPECT_EQ(root->right, made[0]);
}

// Keys come from the record: ordered by a stored key that runs against the
// values, the in-order walk lists the values descending.
TEST(Ubaci, UsesTheRecordsOwnKey) {
  Arena arena;
  KeyedNode* root = nullptr;
  for (const std::int32_t v : {1, 2, 3, 4, 5, 6, 7}) root = ubaci(root, keyed(arena, v, -v), kTieRight);
  EXPECT_EQ(heightShape(root), "(4:3 (6:2 (7:1) (5:1)) (2:2 (3:1) (1:1)))");
  // Equal stored keys go right, whatever the values' own keys say.
  KeyedNode* ties = nullptr;
  for (const std::int32_t v : {9, 1, 5}) ties = ubaci(ties, keyed(arena, v, 0), kTieRight);
  EXPECT_EQ(shape(ties), "(1 (9) (5))");
}

// A plain, possibly lopsided search tree with exact heights (and tilts), to
// rotate.
template <class Record, class Make>
Record* lopsidedTree(std::mt19937& random, int count, Make make) {
  return treetest::lopsidedTree<Record>(random, count, make, [](Record& node) { updateHeight(node); });
}

// Both rotations on any node of arbitrary trees: the risen child is returned,
// the two moved nodes hold their measured heights (and tilts, however far out
// of -1..1), the in-order sequence stays.
template <class Record, class Make>
void rotateArbitraryTrees(unsigned seed, Make make) {
  std::mt19937 random(seed);
  for (int round = 0; round < 2000; ++round) {
    Arena arena;
    Record* root = lopsidedTree<Record>(random, 1 + round % 25, [&](std::int32_t v) { return make(arena, v); });
    std::vector<Record**> links;
    collectLinks(root, links);
    Record** link = links[random() % links.size()];
    const bool left = random() % 2 == 0;
    if (left ? (*link)->right == nullptr : (*link)->left == nullptr) continue;
    std::vector<std::int32_t> before, after;
    inOrderValues(root, before);
    Record* moved = *link;
    Record* rising = left ? moved->right : moved->left;
    *link = left ? levaRotacija(moved) : desnaRotacija(moved);
    const std::string context = std::string(left ? "left" : "right") + " rotation, round " + std::to_string(round);
    ASSERT_EQ(*link, rising);
    ASSERT_EQ(left ? rising->left : rising->right, moved);
    ASSERT_EQ(moved->h, measuredHeight(moved)) << context;
    ASSERT_EQ(rising->h, measuredHeight(rising)) << context;
    ASSERT_EQ(tiltFault(*link), "") << context;  // above it, heights may have changed
    inOrderValues(root, after);
    ASSERT_EQ(before, after);
  }
}

TEST(Rotations, KeepExactHeightsOnArbitraryTrees) {
  rotateArbitraryTrees<HeightNode>(4321, [](Arena& arena, std::int32_t v) { return alociraj(arena, v); });
}

// A record without a tilt has its heights from its children's.
TEST(Rotations, KeepExactHeightsWithoutATilt) {
  rotateArbitraryTrees<KeyedNode>(4322, [](Arena& arena, std::int32_t v) { return keyed(arena, v, v); });
}

treetest::NamedOrders heightOrders() {
  return {{"signed digit sum, tie right", kSignedRight},
          {"value, tie reject", kTieReject},
          {"positive only, tie right", kPositiveRight},
          {"value, tie left", kTieLeft},
          {"value descending", kDescending}};
}

// One random list into the value form, the node form, a record with the
// stored key and the reference, checking all four after every insertion.
TEST(Ubaci, AgreesWithTheReferenceAfterEveryInsertion) {
  std::mt19937 random(9001);
  forRoundsOfLists(heightOrders(), climbLists(), random, 30, [&](const auto& order, const auto& values) {
    Arena arena;
    HeightNode* valueRoot = nullptr;
    HeightNode* nodeRoot = nullptr;
    KeyedNode* keyedRoot = nullptr;
    KeyedHeightNode* keptRoot = nullptr;  // keys in 16 bits beside the height
    ref::AvlTree reference;
    std::vector<std::int32_t> prefix;
    for (const std::int32_t v : values) {
      prefix.push_back(v);
      valueRoot = ubaci(arena, valueRoot, v, order);
      nodeRoot = ubaci(nodeRoot, alociraj(arena, v), order);
      keyedRoot = ubaci(keyedRoot, keyed(arena, v, keyOf(order, v)), order);
      keptRoot = ubaci(keptRoot, keyedHeightLeaf(arena, v, order), order);
      reference.root = ref::heightInsert(reference, reference.root, v, order);
      const std::string context = "after " + ::testing::PrintToString(prefix);
      ASSERT_EQ(faultIn(valueRoot), "") << context;
      ASSERT_EQ(faultIn(nodeRoot), "") << context;
      ASSERT_EQ(faultIn(keptRoot), "") << context;
      const std::string expected = heightShape(reference.root);
      ASSERT_EQ(heightShape(valueRoot), expected) << context;
      ASSERT_EQ(heightShape(nodeRoot), expected) << context;
      ASSERT_EQ(heightShape(keyedRoot), expected) << context;
      ASSERT_EQ(heightShape(keptRoot), expected) << context;
      std::vector<std::int32_t> inOrder;
      inOrderValues(valueRoot, inOrder);
      ASSERT_EQ(inOrder, ref::expectedInOrder(prefix, order)) << context;
    }
  });
}

// The programs on this insertion, against renderings of the reference tree.

ref::AvlTree referenceTree(const std::vector<std::int32_t>& values, const KeyOrder& order) {
  ref::AvlTree tree;
  for (const std::int32_t v : values) tree.root = ref::heightInsert(tree, tree.root, v, order);
  return tree;
}

// The climb as the fast builders call it, with a hook: it asks about each link
// before it uses it, reports the record a rotation moved down, keeps every
// tilt, and builds the reference's tree; with a tilt kept and without.
template <class Record, class Make>
void climbWatched(unsigned seed, Make make) {
  std::mt19937 random(seed);
  forRoundsOfLists(heightOrders(), climbLists(), random, 30, [&](const auto& order, const auto& values) {
    Arena arena;
    Record* root = nullptr;
    ASSERT_EQ(climbFault(root, values, order, [&](std::int32_t v) { return make(arena, v, order); }), "");
    ASSERT_EQ(heightShape(root), heightShape(referenceTree(values, order).root));
  });
}

TEST(HeightClimb, ConfirmsEachLinkItUsesAndReportsWhatItChanged) {
  climbWatched<HeightNode>(616, [](Arena& arena, std::int32_t v, const KeyOrder&) { return alociraj(arena, v); });
  climbWatched<KeyedHeightNode>(
      617, [](Arena& arena, std::int32_t v, const KeyOrder& order) { return keyedHeightLeaf(arena, v, order); });
  climbWatched<KeyedNode>(
      618, [](Arena& arena, std::int32_t v, const KeyOrder& order) { return keyed(arena, v, keyOf(order, v)); });
}

std::string expectedDrawn(const std::vector<std::int32_t>& values) {
  const ref::AvlTree tree = referenceTree(values, kSignedRight);
  std::string out;
  ref::draw(plainCopy(tree.root).get(), 0, "    ", true, out);
  return out + asText(levelSum(tree.root, ref::depth(tree.root))) + "\n";
}

std::string expectedDeepest(const std::vector<std::int32_t>& values) {
  const ref::AvlTree tree = referenceTree(values, kTieReject);
  return "Suma je : " + asText(levelSum(tree.root, ref::depth(tree.root)));
}

std::string expectedStages(const std::vector<std::int32_t>& values) {
  const ref::AvlTree tree = referenceTree(values, kPositiveRight);
  std::string out;
  for (std::size_t i = 0; i < values.size(); ++i) out += "nsm pukoodjenapravihubacih";
  return out + asText(leafSum(tree.root));
}

// Every program whose record says it builds this tree, each with its rendering.
TEST(HeightPrograms, AgreeWithTheReferenceOnRandomLists) {
  expectAgreementOfEvery(tree::Builds::HeightAvl,
                         {{"digit-avl-drawn", expectedDrawn},
                          {"value-avl-deepest", expectedDeepest},
                          {"digit-avl-stages", expectedStages}},
                         4242, "tests/unit/avl_height_test.cpp");
}

}  // namespace
