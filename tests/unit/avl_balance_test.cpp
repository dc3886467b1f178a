// Balance-factor AVL insertion: shapes, factors and return values on known
// sequences, the rotations' factor arithmetic on arbitrary trees, agreement
// with the measuring reference on random input, and the programs built on it.
#include <gtest/gtest.h>

#include <algorithm>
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
#include "toolkit/avl/balance.h"
#include "toolkit/tree/keyed_node.h"

namespace {

using namespace tree;
using namespace treetest;
namespace ref = treetest::reference;

constexpr KeyOrder kStopAtZero{digitSum(DigitSumRule::StopAtZeroDigit), Direction::Ascending, TieSide::TieRight};
constexpr KeyOrder kPositiveLeft{digitSum(DigitSumRule::PositiveOnly), Direction::Ascending, TieSide::TieLeft};
constexpr KeyOrder kSignedLeft{digitSum(DigitSumRule::Signed), Direction::Ascending, TieSide::TieLeft};
constexpr KeyOrder kSignedRight{digitSum(DigitSumRule::Signed), Direction::Ascending, TieSide::TieRight};

// Empty when every factor equals the measured depth difference and lies in
// -1..1 (when `balanced`); otherwise the first node that is wrong.
template <class Record>
std::string factorFault(const Record* node, bool balanced) {
  if (node == nullptr) return "";
  const std::int32_t measured = dubina(node->right) - dubina(node->left);
  if (node->bal != measured)
    return "node " + std::to_string(node->val) + " holds " + std::to_string(node->bal) + ", measured " +
           std::to_string(measured);
  if (balanced && (measured < -1 || measured > 1)) return "node " + std::to_string(node->val) + " is unbalanced";
  std::string fault = factorFault(node->left, balanced);
  return fault.empty() ? factorFault(node->right, balanced) : fault;
}

TEST(Dubina, MeasuresTheLongestPath) {
  Arena arena;
  EXPECT_EQ(dubina<BalanceNode>(nullptr), 0);
  BalanceNode* root = nullptr;
  EXPECT_TRUE(dodaj(arena, root, 7, kTieLeft));
  EXPECT_EQ(dubina(root), 1);
  for (const std::int32_t v : {3, 9, 1}) dodaj(arena, root, v, kTieLeft);
  EXPECT_EQ(dubina(root), 3);
  EXPECT_EQ(max(-3, -5), -3);
  EXPECT_EQ(max(INT_MIN, INT_MAX), INT_MAX);
}

TEST(Dodaj, KnownSequencesGiveKnownShapesFactorsAndResults) {
  struct Row {
    std::vector<std::int32_t> values;
    KeyOrder order;
    std::vector<bool> grew;
    std::string shape;
  };
  const std::vector<Row> rows = {
      {{7}, kTieLeft, {true}, "(7:0)"},
      {{1, 2, 3}, kTieLeft, {true, true, false}, "(2:0 (1:0) (3:0))"},  // single left rotation
      {{3, 2, 1}, kTieLeft, {true, true, false}, "(2:0 (1:0) (3:0))"},  // single right rotation
      {{3, 1, 2}, kTieLeft, {true, true, false}, "(2:0 (1:0) (3:0))"},  // left-right double rotation
      {{1, 3, 2}, kTieLeft, {true, true, false}, "(2:0 (1:0) (3:0))"},  // right-left double rotation
      {{5, 2, 8, 1, 4, 3}, kTieLeft, {true, true, false, true, false, false}, "(4:0 (2:0 (1:0) (3:0)) (5:1 . (8:0)))"},
      {{5, 2, 8, 7, 9, 6}, kTieLeft, {true, true, false, true, false, false}, "(7:0 (5:0 (2:0) (6:0)) (8:1 . (9:0)))"},
      {{5, 2, 8, 1, 4, 3, 9},
       kTieLeft,
       {true, true, false, true, false, false, false},
       "(4:0 (2:0 (1:0) (3:0)) (8:0 (5:0) (9:0)))"},
      {{2, 1, 3, 4}, kTieLeft, {true, true, false, true}, "(2:1 (1:0) (3:1 . (4:0)))"},
      {{5, 5, 5}, kTieLeft, {true, true, false}, "(5:0 (5:0) (5:0))"},
      {{5, 5, 5}, kTieRight, {true, true, false}, "(5:0 (5:0) (5:0))"},
      {{5, 5, 5}, kTieReject, {true, false, false}, "(5:0)"},
      {{4, 2, 6, 2, 4, 6}, kTieReject, {true, true, false, false, false, false}, "(4:0 (2:0) (6:0))"},
      {{1, 2, 3}, kDescending, {true, true, false}, "(2:0 (3:0) (1:0))"},
      {{-2147483648, 2147483647, 0}, kTieLeft, {true, true, false}, "(0:0 (-2147483648:0) (2147483647:0))"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::PrintToString(row.values));
    Arena arena;
    BalanceNode* root = nullptr;
    std::vector<bool> grew;
    for (const std::int32_t v : row.values) grew.push_back(dodaj(arena, root, v, row.order));
    EXPECT_EQ(grew, row.grew);
    EXPECT_EQ(balShape(root), row.shape);
  }
}

// Values of one key told apart: which of several equal keys ends where.
TEST(Dodaj, EqualKeysLandOnTheirTieSide) {
  struct Row {
    std::vector<std::int32_t> values;
    KeyOrder order;
    std::string shape;
  };
  const std::vector<Row> rows = {
      {{12, 21, 30}, kSignedLeft, "(21 (30) (12))"},   // later values further left
      {{12, 21, 30}, kSignedRight, "(21 (12) (30))"},  // later values further right
      {{12, 21, 3}, kStopAtZero, "(21 (12) (3))"},
      {{30, 3, 12}, kStopAtZero, "(3 (30) (12))"},  // 30 has key 0 there
      {{12, 21, 3}, kPositiveLeft, "(21 (3) (12))"},
      {{-5, 10, -7}, kPositiveLeft, "(-5 (-7) (10))"},  // negatives have key 0
      {{100, 10, 1}, kPositiveLeft, "(10 (1) (100))"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::PrintToString(row.values));
    Arena arena;
    BalanceNode* root = nullptr;
    for (const std::int32_t v : row.values) dodaj(arena, root, v, row.order);
    EXPECT_EQ(shape(root), row.shape);
  }
}

// A plain, possibly lopsided search tree with exact factors, to rotate.
BalanceNode* lopsidedTree(Arena& arena, std::mt19937& random, int count) {
  return treetest::lopsidedTree<BalanceNode>(
      random, count, [&](std::int32_t v) { return novi(arena, v); },
      [](BalanceNode& node) { node.bal = dubina(node.right) - dubina(node.left); });
}

// The derived factors must be exact for any exact input, not only for the
// +-2 and +-1 an insertion produces: lopsided trees reach every combination,
// level children included.
TEST(Rotations, DeriveExactFactorsOnArbitraryTrees) {
  std::mt19937 random(1234);
  for (int round = 0; round < 2000; ++round) {
    Arena arena;
    BalanceNode* root = lopsidedTree(arena, random, 1 + round % 25);
    std::vector<BalanceNode**> links;
    collectLinks(root, links);
    BalanceNode** link = links[random() % links.size()];
    std::vector<std::int32_t> before, after;
    inOrderValues(root, before);
    const bool left = random() % 2 == 0;
    if (left ? (*link)->right == nullptr : (*link)->left == nullptr) continue;
    BalanceNode* moved = *link;
    BalanceNode* rising = left ? moved->right : moved->left;
    if (left)
      levaRotacija(*link);
    else
      desnaRotacija(*link);
    ASSERT_EQ(*link, rising);
    ASSERT_EQ(left ? rising->left : rising->right, moved);
    // Nodes above may now be stale: the rotated subtree can change depth here.
    ASSERT_EQ(factorFault(*link, false), "") << (left ? "left" : "right") << " rotation, round " << round;
    inOrderValues(root, after);
    ASSERT_EQ(before, after);
  }
}

treetest::NamedOrders balanceOrders() {
  return {{"stop at zero digit, tie right", kStopAtZero},
          {"value, tie left", kTieLeft},
          {"positive only, tie left", kPositiveLeft},
          {"value, tie right", kTieRight},
          {"value, tie reject", kTieReject},
          {"value descending", kDescending},
          {"signed digit sum, tie right", kSignedRight}};
}

ref::AvlTree referenceTree(const std::vector<std::int32_t>& values, const KeyOrder& order) {
  ref::AvlTree tree;
  for (const std::int32_t v : values) ref::balanceInsert(tree, tree.root, v, order);
  return tree;
}

TEST(Dodaj, AgreesWithTheMeasuringReferenceAfterEveryInsertion) {
  std::mt19937 random(20240601);
  forRoundsOfLists(balanceOrders(), randomLists(), random, 30, [&](const auto& order, const auto& values) {
    Arena arena;
    BalanceNode* root = nullptr;
    KeyedBalanceNode* keyedRoot = nullptr;  // the same list in records that keep their keys
    ref::AvlTree reference;
    std::vector<std::int32_t> prefix;
    for (const std::int32_t v : values) {
      prefix.push_back(v);
      const std::string context = "after " + ::testing::PrintToString(prefix);
      const std::int32_t before = dubina(root);
      const bool grew = dodaj(arena, root, v, order);
      const bool keyedGrew = dodaj(keyedRoot, keyedBalanceLeaf(arena, v, order), order);
      const bool referenceGrew = ref::balanceInsert(reference, reference.root, v, order);
      ASSERT_EQ(grew, dubina(root) == before + 1) << context;
      ASSERT_TRUE(dubina(root) == before || grew);
      ASSERT_EQ(grew, referenceGrew);
      ASSERT_EQ(keyedGrew, referenceGrew);
      ASSERT_EQ(factorFault(root, true), "") << context;
      ASSERT_EQ(depthByFactors(root), dubina(root)) << context;
      const std::string expected = balShape(reference.root);
      ASSERT_EQ(balShape(root), expected) << context;
      ASSERT_EQ(balShape(keyedRoot), expected) << context;
      std::vector<std::int32_t> inOrder;
      inOrderValues(root, inOrder);
      ASSERT_EQ(inOrder, ref::expectedInOrder(prefix, order)) << context;
    }
  });
}

// The climb as the fast builders call it, with a hook: it asks about each link
// before it uses it, reports the record a rotation moved down and whether the
// tree grew, and builds the reference's tree.
TEST(FactorClimb, ConfirmsEachLinkItUsesAndReportsWhatItChanged) {
  std::mt19937 random(515);
  forRoundsOfLists(balanceOrders(), randomLists(), random, 30, [&](const auto& order, const auto& values) {
    Arena arena;
    BalanceNode* root = nullptr;
    ASSERT_EQ(climbFault(root, values, order, [&arena](std::int32_t v) { return novi(arena, v); }), "");
    ASSERT_EQ(balShape(root), balShape(referenceTree(values, order).root));
  });
}

// The programs on this insertion, against renderings of the reference tree.

void trace(const ref::AvlNode* node, std::int32_t level, std::string& out) {
  if (node == nullptr) return;
  out += "dubina - " + std::to_string(level) + ", broj - " + std::to_string(node->val) + "\n";
  if (level == 1) return;
  trace(node->left, level - 1, out);
  trace(node->right, level - 1, out);
}

std::string expectedLastLevel(const std::vector<std::int32_t>& values) {
  const ref::AvlTree tree = referenceTree(values, kStopAtZero);
  return "\n-----------------\n\n" + asText(levelSum(tree.root, ref::depth(tree.root))) + "\n";
}

std::string expectedTraced(const std::vector<std::int32_t>& values) {
  const ref::AvlTree tree = referenceTree(values, kTieLeft);
  std::string out;
  ref::draw(plainCopy(tree.root).get(), 0, "\t", false, out);
  const std::int32_t d = ref::depth(tree.root);
  out += std::to_string(d);
  trace(tree.root, d, out);
  return out + asText(levelSum(tree.root, d)) + "\n";
}

std::string expectedLeaves(const std::vector<std::int32_t>& values) {
  const ref::AvlTree tree = referenceTree(values, kPositiveLeft);
  std::vector<std::int32_t> listed;
  inOrderValues(tree.root, listed);
  std::string out;
  for (const std::int32_t v : listed) out += std::to_string(v) + " ";
  return out + asText(leafSum(tree.root)) + " ";
}

// Every program whose record says it builds this tree, each with its rendering.
TEST(BalancePrograms, AgreeWithTheReferenceOnRandomLists) {
  expectAgreementOfEvery(tree::Builds::BalanceAvl,
                         {{"digit-avl-lastlevel", expectedLastLevel},
                          {"value-avl-traced", expectedTraced},
                          {"digit-avl-leaves", expectedLeaves}},
                         77, "tests/unit/avl_balance_test.cpp");
}

// Lists whose trees are many levels higher than the subtrees the programs'
// walks take in lanes (tree/walk.h), in many rounds of lanes.
TEST(BalancePrograms, AgreeWithTheReferenceOnLongLists) {
  std::mt19937 random(2804);
  std::vector<std::vector<std::int32_t>> lists = {drawnValues(random, INT_MIN, INT_MAX, 20000),
                                                  sortedValues(random, 6000, true), sortedValues(random, 6000, false)};
  std::vector<std::int32_t> switching;
  for (int block = 0; block < 100; ++block)
    for (const std::int32_t v : drawnValues(random, block % 2 == 0 ? -9 : INT_MIN, block % 2 == 0 ? 9 : INT_MAX, 100))
      switching.push_back(v);
  lists.push_back(switching);
  expectAgreement("value-avl-traced", expectedTraced, lists);
  expectAgreement("digit-avl-leaves", expectedLeaves, lists);
}

}  // namespace
