// Records that keep their keys: a kept key reads back as the order's key of
// the value under every key rule, at the edges of 16 bits and of the value
// range.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <random>
#include <vector>

#include "toolkit/tree/keyed_node.h"

namespace {

using namespace tree;

TEST(KeptKeys, ReadBackAsTheOrdersKeys) {
  const std::vector<KeyOrder> orders = {
      {Value, Direction::Ascending, TieSide::TieRight},
      {digitSum(DigitSumRule::StopAtZeroDigit), Direction::Ascending, TieSide::TieRight},
      {digitSum(DigitSumRule::Signed), Direction::Ascending, TieSide::TieRight},
      {digitSum(DigitSumRule::PositiveOnly), Direction::Ascending, TieSide::TieLeft},
  };
  std::vector<std::int32_t> values = {INT_MIN, INT_MIN + 1, -1999999999, -32769,     -32768, -32767, -10,
                                      -9,      -1,          1,           9,          10,     100,    109,
                                      32767,   32768,       65535,       1999999999, INT_MAX};
  std::mt19937 random(5);
  for (int i = 0; i < 2000; ++i) values.push_back(static_cast<std::int32_t>(random()));
  for (const KeyOrder& order : orders) {
    for (const std::int32_t v : values) {
      Arena arena;
      const KeyedBalanceNode* balance = keyedBalanceLeaf(arena, v, order);
      const KeyedHeightNode* height = keyedHeightLeaf(arena, v, order);
      ASSERT_EQ(entryKey(*balance, order), keyOf(order, v)) << v;
      ASSERT_EQ(entryKey(*height, order), keyOf(order, v)) << v;
      ASSERT_EQ(balance->val, v);
      ASSERT_EQ(balance->bal, 0);
      ASSERT_EQ(height->h, 1);
      ASSERT_EQ(balance->left, nullptr);
      ASSERT_EQ(height->right, nullptr);
    }
  }
}

}  // namespace
