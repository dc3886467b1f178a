// Key orders: which side of a node a new value takes.
//
// A tree ordered by a KeyOrder is a search tree by key, not by value: two
// values with equal keys are equal for the descent and go to the side that
// `tieSide` names. Each value's key is computed once as it is inserted: a
// descent asks keyGoesLeft of that key and each node's key, which is computed
// from the node's value or read from a record that keeps it (tree/keyed_node.h);
// the one-pass build of tree/search_tree.h sorts by keys computed once per value.
#pragma once

#include <cstdint>

namespace tree {

// How the digits of a value are added up; the rules differ on zero digits and
// on negative values.
enum class DigitSumRule : std::uint8_t {
  StopAtZeroDigit,  // values of 9 or less are their own key; stops at the first 0 digit
  Signed,           // a negative value gives the negated digit sum of its magnitude
  PositiveOnly,     // 0 and every negative value give 0
};

enum class KeyKind : std::uint8_t { Value, DigitSum };

struct KeyRule {
  KeyKind kind = KeyKind::Value;
  DigitSumRule digits = DigitSumRule::Signed;  // meaningful only for KeyKind::DigitSum
};

enum class Direction : std::uint8_t { Ascending, Descending };

// TieReject: a value whose key equals the key of a node on its path is not inserted.
enum class TieSide : std::uint8_t { TieRight, TieLeft, TieReject };

struct KeyOrder {
  KeyRule keyRule;
  Direction direction = Direction::Ascending;
  TieSide tieSide = TieSide::TieRight;
};

inline constexpr KeyRule Value{KeyKind::Value, DigitSumRule::Signed};
constexpr KeyRule digitSum(DigitSumRule rule) { return KeyRule{KeyKind::DigitSum, rule}; }

// The digit sum of `value` under `rule`. Division truncates toward zero and a
// remainder takes the sign of the dividend, so no rule ever negates a value:
// the most negative value is as safe as any other.
constexpr std::int32_t zbirCifara(std::int32_t value, DigitSumRule rule) {
  std::int32_t sum = 0;
  switch (rule) {
    case DigitSumRule::StopAtZeroDigit:
      if (value <= 9) return value;
      for (std::int32_t digit = value % 10; digit != 0; digit = value % 10) {
        sum += digit;
        value /= 10;
      }
      return sum;
    case DigitSumRule::Signed:
      for (; value != 0; value /= 10) sum += value % 10;
      return sum;
    case DigitSumRule::PositiveOnly:
      for (; value > 0; value /= 10) sum += value % 10;
      return sum;
  }
  return sum;
}

constexpr std::int32_t keyOf(const KeyOrder& order, std::int32_t value) {
  return order.keyRule.kind == KeyKind::Value ? value : zbirCifara(value, order.keyRule.digits);
}

// Whether two values have equal keys under the order. It only compares: where
// an equal key goes is keyGoesLeft's answer, and under TieReject the insertion
// that meets one drops the value.
constexpr bool sameKey(const KeyOrder& order, std::int32_t a, std::int32_t b) {
  return keyOf(order, a) == keyOf(order, b);
}

// The one question a descent asks: with keys already computed, does a new key
// go to the left of a node's key?
constexpr bool keyGoesLeft(const KeyOrder& order, std::int32_t newKey, std::int32_t nodeKey) {
  if (newKey == nodeKey) return order.tieSide == TieSide::TieLeft;
  return order.direction == Direction::Ascending ? newKey < nodeKey : newKey > nodeKey;
}

constexpr bool goesLeft(const KeyOrder& order, std::int32_t newValue, std::int32_t nodeValue) {
  return keyGoesLeft(order, keyOf(order, newValue), keyOf(order, nodeValue));
}

}  // namespace tree
