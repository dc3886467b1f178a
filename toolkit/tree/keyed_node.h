// AVL records that keep their key, computed once when the value is read, so
// that a descent compares without running a digit sum at every level.
//
// A record stays the size of BalanceNode and HeightNode: the key and the
// balance factor, or the height and its tilt, share the four bytes beside
// `val`. Every digit sum
// fits in 16 bits; a key that does not is, under every key rule, the value
// itself (a value of 9 or less under StopAtZeroDigit, or a value under the
// Value rule), and is marked as such instead of kept.
//
// Invariant: `entryKey(record, order)` equals `keyOf(order, record.val)` for
// the order the record was made with.
#pragma once

#include <cassert>
#include <concepts>
#include <cstdint>
#include <limits>

#include "toolkit/avl/links.h"
#include "toolkit/tree/arena.h"
#include "toolkit/tree/node.h"
#include "toolkit/tree/order.h"

namespace tree {

// The key as kept; kKeyIsValue marks a key too wide to keep, which is `val`.
using KeptKey = std::int16_t;
inline constexpr KeptKey kKeyIsValue = std::numeric_limits<KeptKey>::min();

constexpr KeptKey keepKey(std::int32_t key, std::int32_t value) {
  if (key > kKeyIsValue && key <= std::numeric_limits<KeptKey>::max()) return static_cast<KeptKey>(key);
  assert(key == value && "a key too wide for 16 bits must be the value itself");
  static_cast<void>(value);
  return kKeyIsValue;
}

constexpr std::int32_t keptKey(KeptKey kept, std::int32_t value) { return kept == kKeyIsValue ? value : kept; }

// A BalanceNode with its key (avl/balance.h); `bal` as there.
struct KeyedBalanceNode {
  std::int32_t val;
  std::int16_t bal;
  KeptKey key;
  KeyedBalanceNode* left;
  KeyedBalanceNode* right;
};

// A HeightNode with its key (avl/height.h); `h` and `tilt` as there.
struct KeyedHeightNode {
  std::int32_t val;
  AvlHeight h;
  Tilt tilt;
  KeptKey key;
  KeyedHeightNode* left;
  KeyedHeightNode* right;
};

static_assert(sizeof(KeyedBalanceNode) == 8 + 2 * sizeof(void*), "the key must not grow the record");
static_assert(sizeof(KeyedHeightNode) == 8 + 2 * sizeof(void*), "the key must not grow the record");

// Either keyed record, read back: the insertions find it by argument-dependent
// lookup and prefer it, being the narrower, to the order's key of `val`.
template <class Record>
requires LinkedRecord<Record> && std::same_as<decltype(Record::key), KeptKey>
constexpr std::int32_t entryKey(const Record& node, const KeyOrder& /*order*/) { return keptKey(node.key, node.val); }

// A new leaf for `val` under `order`, not yet linked: `bal` 0 or `h` 1.
inline KeyedBalanceNode* keyedBalanceLeaf(Arena& arena, std::int32_t val, const KeyOrder& order) {
  KeyedBalanceNode* node = makeRecord<KeyedBalanceNode>(arena);
  node->val = val;
  node->key = keepKey(keyOf(order, val), val);
  return node;
}

inline KeyedHeightNode* keyedHeightLeaf(Arena& arena, std::int32_t val, const KeyOrder& order) {
  KeyedHeightNode* node = makeRecord<KeyedHeightNode>(arena);
  node->val = val;
  node->h = 1;
  node->key = keepKey(keyOf(order, val), val);
  return node;
}

}  // namespace tree
