// The key orders by value that the insertion tests build under: one for each
// tie rule, and one descending.
#pragma once

#include "toolkit/tree/order.h"

namespace treetest {

inline constexpr tree::KeyOrder kTieRight{tree::Value, tree::Direction::Ascending, tree::TieSide::TieRight};
inline constexpr tree::KeyOrder kTieLeft{tree::Value, tree::Direction::Ascending, tree::TieSide::TieLeft};
inline constexpr tree::KeyOrder kTieReject{tree::Value, tree::Direction::Ascending, tree::TieSide::TieReject};
inline constexpr tree::KeyOrder kDescending{tree::Value, tree::Direction::Descending, tree::TieSide::TieRight};

}  // namespace treetest
