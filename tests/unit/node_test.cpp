// Plain search-tree insertion: the shapes it builds under each order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/orders.h"
#include "tests/support/records.h"
#include "toolkit/tree/node.h"

namespace {

using namespace tree;
using namespace treetest;

// Inserts values one at a time, in the given order, and compares the resulting tree as text, where
// "(5)" is a leaf and "." an absent child or an empty tree. One form of dodaj updates the root
// through its address and the other returns the root to store; each row must give the same shape
// through both. The shape is taken while the local arena still lives.
std::string built(const std::vector<std::int32_t>& values, const KeyOrder& order, bool linkShape) {
  Arena arena;
  Node* root = nullptr;
  for (const std::int32_t v : values) {
    if (linkShape)
      dodaj(arena, &root, v, order);
    else
      root = dodaj(arena, root, v, order);
  }
  return treetest::shape(root);
}

TEST(Dodaj, BuildsTheSearchTreeOfEachOrder) {
  struct Row {
    std::vector<std::int32_t> values;
    KeyOrder order;
    std::string shape;
  };
  // In the row 4 2 6 2 4 6 5 the second 2, 4 and 6 are rejected, and 5 goes right of 4, then left
  // of 6. In the digit-sum rows 12 and 21 both have key 3, so the tie side alone places them.
  const std::vector<Row> rows = {
      {{}, kTieRight, "."},
      {{2, 1, 3}, kTieRight, "(2 (1) (3))"},
      {{5, 5, 5}, kTieRight, "(5 . (5 . (5)))"},
      {{3, 2, 1}, kTieRight, "(3 (2 (1) .) .)"},
      {{1, 2, 3}, kTieRight, "(1 . (2 . (3)))"},
      {{5, 5, 5}, kTieLeft, "(5 (5 (5) .) .)"},
      {{5, 5, 5}, kTieReject, "(5)"},
      {{4, 2, 6, 2, 4, 6, 5}, kTieReject, "(4 (2) (6 (5) .))"},
      {{1, 2, 3}, kDescending, "(1 (2 (3) .) .)"},
      {{2, 2}, kDescending, "(2 . (2))"},
      {{12, 21, 3}, {digitSum(DigitSumRule::Signed), Direction::Ascending, TieSide::TieRight}, "(12 . (21 . (3)))"},
      {{12, 21}, {digitSum(DigitSumRule::Signed), Direction::Ascending, TieSide::TieLeft}, "(12 (21) .)"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(built(row.values, row.order, true), row.shape);
    EXPECT_EQ(built(row.values, row.order, false), row.shape);
  }
}

TEST(Dodaj, SortedInputMakesAChainAsHighAsTheInput) {
  Arena arena;
  Node* root = nullptr;
  constexpr int kCount = 10000;
  for (int i = 0; i < kCount; ++i) root = dodaj(arena, root, i, kTieRight);
  int height = 0;
  // Each i is larger than all before it, so the tree has right links only; a node hung to the left
  // would make this count fall short.
  for (const Node* n = root; n != nullptr; n = n->right) ++height;
  EXPECT_EQ(height, kCount);
}

TEST(Creation, RecordsStartEmpty) {
  Arena arena;
  const Node* n = noviCvor(arena, -3);
  EXPECT_EQ(n->val, -3);
  EXPECT_EQ(n->left, nullptr);
  EXPECT_EQ(n->right, nullptr);
  const BalanceNode* b = novi(arena, 4);
  EXPECT_EQ(b->val, 4);
  EXPECT_EQ(b->bal, 0);
  EXPECT_EQ(b->left, nullptr);
  EXPECT_EQ(b->right, nullptr);
  const HeightNode* h = alociraj(arena, 5);
  EXPECT_EQ(h->val, 5);
  EXPECT_EQ(h->h, 1);
  EXPECT_EQ(h->left, nullptr);
  EXPECT_EQ(h->right, nullptr);
}

}  // namespace
