// The in-order prefix-sum rewrite that several search-tree programs share.
#pragma once

#include <cstdint>
#include <span>

#include "toolkit/tree/arith.h"
#include "toolkit/tree/node.h"
#include "toolkit/tree/walk.h"

namespace tree {

// Every value becomes the running sum of the values before it in order; the
// sum goes on from `sum` and is left there, wrapped at 32 bits.
inline void replaceByPrefixSums(Node* root, std::int32_t& sum) {
  inOrder(root, [&sum](Node& node) {
    const std::int32_t old = node.val;
    node.val = sum;
    sum = wrappingAdd(sum, old);
  });
}

// The same rewrite of values that already lie in in-order: one pass in sequence.
inline void replaceByPrefixSums(std::span<std::int32_t> inOrder, std::int32_t& sum) {
  for (std::int32_t& value : inOrder) {
    const std::int32_t old = value;
    value = sum;
    sum = wrappingAdd(sum, old);
  }
}

}  // namespace tree
