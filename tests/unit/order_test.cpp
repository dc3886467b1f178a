// Key orders and digit sums.
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "toolkit/tree/arith.h"
#include "toolkit/tree/order.h"

namespace {

using namespace tree;

// Checks what decides a value's place in a tree: digit sums under three rules, the step left or
// not that follows from the keys, and 32-bit arithmetic that wraps instead of overflowing. The
// first two tests run tables of expected results, with zeros, negative values, ties and the ends
// of the int range among them.
TEST(ZbirCifara, FollowsEachRule) {
  struct Row {
    std::int32_t value, stopAtZeroDigit, signedSum, positiveOnly;
  };
  // Digits are taken from the last one, so StopAtZeroDigit gives 105 the sum 5 and 190 the sum 0,
  // where Signed gives 6 and 10. A negative value comes back unchanged under StopAtZeroDigit,
  // gives a negative sum under Signed (-15 gives -1 - 5 = -6) and 0 under PositiveOnly.
  const std::vector<Row> rows = {
      {7, 7, 7, 7},          {19, 10, 10, 10},    {105, 5, 6, 6},
      {100, 0, 1, 1},        {190, 0, 10, 10},    {109, 9, 10, 10},
      {-15, -15, -6, 0},     {-105, -105, -6, 0}, {INT_MIN, INT_MIN, -47, 0},
      {INT_MAX, 46, 46, 46}, {0, 0, 0, 0},        {9, 9, 9, 9},
      {10, 0, 1, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.value);
    EXPECT_EQ(zbirCifara(row.value, DigitSumRule::StopAtZeroDigit), row.stopAtZeroDigit);
    EXPECT_EQ(zbirCifara(row.value, DigitSumRule::Signed), row.signedSum);
    EXPECT_EQ(zbirCifara(row.value, DigitSumRule::PositiveOnly), row.positiveOnly);
  }
}

TEST(KeyOrder, GoesLeftUnderEveryDirectionAndTieSide) {
  struct Row {
    KeyOrder order;
    std::int32_t newValue, nodeValue;
    bool left;
  };
  constexpr KeyRule stop = digitSum(DigitSumRule::StopAtZeroDigit);
  constexpr KeyRule positive = digitSum(DigitSumRule::PositiveOnly);
  // A false result does not by itself mean a step right: under TieReject the equal pair 2, 2 gives
  // false too. The pair -15, -6 goes left because -15 < -6; with signed sums both keys would be -6
  // and the tie would go right.
  const std::vector<Row> rows = {
      {{Value, Direction::Ascending, TieSide::TieRight}, 1, 2, true},
      {{Value, Direction::Ascending, TieSide::TieRight}, 2, 2, false},
      {{Value, Direction::Ascending, TieSide::TieRight}, 3, 2, false},
      {{Value, Direction::Ascending, TieSide::TieLeft}, 2, 2, true},
      {{Value, Direction::Ascending, TieSide::TieLeft}, 3, 2, false},
      {{Value, Direction::Ascending, TieSide::TieReject}, 2, 2, false},
      {{Value, Direction::Descending, TieSide::TieRight}, 3, 2, true},
      {{Value, Direction::Descending, TieSide::TieRight}, 2, 2, false},
      {{Value, Direction::Descending, TieSide::TieRight}, 1, 2, false},
      {{Value, Direction::Descending, TieSide::TieLeft}, 2, 2, true},
      {{stop, Direction::Ascending, TieSide::TieRight}, 21, 12, false},  // both key 3
      {{stop, Direction::Ascending, TieSide::TieLeft}, 21, 12, true},
      {{stop, Direction::Ascending, TieSide::TieRight}, -15, -6, true},   // negatives are their own keys
      {{stop, Direction::Ascending, TieSide::TieRight}, 190, 10, false},  // both key 0
      {{positive, Direction::Ascending, TieSide::TieRight}, -5, 10, true},
      {{positive, Direction::Ascending, TieSide::TieLeft}, -5, -700, true},  // both key 0
  };
  for (const Row& row : rows) {
    EXPECT_EQ(goesLeft(row.order, row.newValue, row.nodeValue), row.left)
        << row.newValue << " against " << row.nodeValue;
  }
  EXPECT_TRUE(sameKey({stop, Direction::Ascending, TieSide::TieRight}, 10, 190));
  EXPECT_TRUE(sameKey({positive, Direction::Ascending, TieSide::TieRight}, -1, INT_MIN));
  EXPECT_FALSE(sameKey({Value, Direction::Ascending, TieSide::TieRight}, 10, 190));
}

TEST(Wrapping, SumsWrapAroundAtThirtyTwoBits) {
  EXPECT_EQ(wrappingAdd(INT_MAX, 1), INT_MIN);
  EXPECT_EQ(wrappingAdd(INT_MIN, -1), INT_MAX);
  EXPECT_EQ(wrappingSub(INT_MIN, 1), INT_MAX);
  // The product is 2^32, whose low 32 bits are all 0.
  EXPECT_EQ(wrappingMul(65536, 65536), 0);
  // The product 2^31 is one past INT_MAX and wraps back to INT_MIN.
  EXPECT_EQ(wrappingMul(INT_MIN, -1), INT_MIN);
}

}  // namespace
