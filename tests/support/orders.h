// The key orders by value that the insertion tests build under: one for each
// tie rule, and one descending; and every key order there is, with its name.
#pragma once

#include <string>
#include <vector>

#include "toolkit/tree/order.h"

namespace treetest {

inline constexpr tree::KeyOrder kTieRight{tree::Value, tree::Direction::Ascending, tree::TieSide::TieRight};
inline constexpr tree::KeyOrder kTieLeft{tree::Value, tree::Direction::Ascending, tree::TieSide::TieLeft};
inline constexpr tree::KeyOrder kTieReject{tree::Value, tree::Direction::Ascending, tree::TieSide::TieReject};
inline constexpr tree::KeyOrder kDescending{tree::Value, tree::Direction::Descending, tree::TieSide::TieRight};

// Every key rule in both directions under every tie rule.
inline std::vector<tree::KeyOrder> allOrders() {
  using namespace tree;
  std::vector<KeyOrder> orders;
  for (const KeyRule rule : {Value, digitSum(DigitSumRule::StopAtZeroDigit), digitSum(DigitSumRule::Signed),
                             digitSum(DigitSumRule::PositiveOnly)})
    for (const Direction direction : {Direction::Ascending, Direction::Descending})
      for (const TieSide tie : {TieSide::TieRight, TieSide::TieLeft, TieSide::TieReject})
        orders.push_back({rule, direction, tie});
  return orders;
}

inline std::string describe(const tree::KeyOrder& order) {
  using namespace tree;
  static const char* const kRules[] = {"StopAtZeroDigit", "Signed", "PositiveOnly"};
  static const char* const kTies[] = {"TieRight", "TieLeft", "TieReject"};
  std::string text = order.keyRule.kind == KeyKind::Value
                         ? std::string("Value")
                         : std::string("digitSum(") + kRules[static_cast<int>(order.keyRule.digits)] + ")";
  text += order.direction == Direction::Ascending ? " Ascending " : " Descending ";
  return text + kTies[static_cast<int>(order.tieSide)];
}

}  // namespace treetest
