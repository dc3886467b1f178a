// Plain recursive AVL insertions, transcribed step by step with a separate
// left and right case each, for the toolkit's insertions to agree with. The
// balance-factor rotations here measure both subtrees afresh instead of
// deriving the factors, so they check the toolkit's arithmetic.
#pragma once

#include <algorithm>
#include <climits>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/reference.h"
#include "toolkit/order.h"

namespace treetest::reference {

struct AvlNode {
  std::int32_t val = 0;
  std::int32_t bal = 0;  // balance-factor trees: depth(right) - depth(left)
  std::int32_t h = 1;    // height-tracked trees: the stored height
  AvlNode* left = nullptr;
  AvlNode* right = nullptr;
};

// Owns the nodes of one reference tree.
struct AvlTree {
  std::deque<AvlNode> nodes;
  AvlNode* root = nullptr;

  AvlNode* make(std::int32_t val) {
    nodes.push_back(AvlNode{});
    nodes.back().val = val;
    return &nodes.back();
  }
};

inline std::int32_t depth(const AvlNode* node) {
  if (node == nullptr) return 0;
  const std::int32_t l = depth(node->left), r = depth(node->right);
  return 1 + (l > r ? l : r);
}

// Balance-factor insertion ------------------------------------------------

inline void measuredLeftRotation(AvlNode*& link) {
  AvlNode* n = link;
  AvlNode* r = n->right;
  n->right = r->left;
  r->left = n;
  link = r;
  n->bal = depth(n->right) - depth(n->left);
  r->bal = depth(r->right) - depth(r->left);
}

inline void measuredRightRotation(AvlNode*& link) {
  AvlNode* n = link;
  AvlNode* l = n->left;
  n->left = l->right;
  l->right = n;
  link = l;
  n->bal = depth(n->right) - depth(n->left);
  l->bal = depth(l->right) - depth(l->left);
}

// Returns whether the subtree at `link` grew. Under TieReject a value whose
// key is on its path is dropped.
inline bool balanceInsert(AvlTree& tree, AvlNode*& link, std::int32_t value, const tree::KeyOrder& order) {
  if (link == nullptr) {
    link = tree.make(value);
    return true;
  }
  AvlNode* n = link;
  if (order.tieSide == tree::TieSide::TieReject && tree::sameKey(order, value, n->val)) return false;
  int change = 0;
  if (tree::goesLeft(order, value, n->val)) {
    if (balanceInsert(tree, n->left, value, order)) change = -1;
  } else {
    if (balanceInsert(tree, n->right, value, order)) change = 1;
  }
  n->bal += change;
  if (change == 0 || n->bal == 0) return false;
  if (n->bal == -1 || n->bal == 1) return true;
  if (n->bal < -1) {
    if (n->left->bal >= 0) {
      measuredLeftRotation(n->left);
      measuredRightRotation(link);
    } else {
      measuredRightRotation(link);
    }
  } else {
    if (n->right->bal <= 0) {
      measuredRightRotation(n->right);
      measuredLeftRotation(link);
    } else {
      measuredLeftRotation(link);
    }
  }
  return false;
}

// Height-tracked insertion ------------------------------------------------

inline std::int32_t height(const AvlNode* node) { return node == nullptr ? 0 : node->h; }

inline void refreshHeight(AvlNode* node) {
  const std::int32_t l = height(node->left), r = height(node->right);
  node->h = 1 + (l > r ? l : r);
}

inline AvlNode* heightLeftRotation(AvlNode* n) {
  AvlNode* r = n->right;
  n->right = r->left;
  r->left = n;
  refreshHeight(n);
  refreshHeight(r);
  return r;
}

inline AvlNode* heightRightRotation(AvlNode* n) {
  AvlNode* l = n->left;
  n->left = l->right;
  l->right = n;
  refreshHeight(n);
  refreshHeight(l);
  return l;
}

inline AvlNode* heightInsert(AvlTree& tree, AvlNode* n, std::int32_t value, const tree::KeyOrder& order) {
  if (n == nullptr) return tree.make(value);
  if (order.tieSide == tree::TieSide::TieReject && tree::sameKey(order, value, n->val)) return n;
  if (tree::goesLeft(order, value, n->val))
    n->left = heightInsert(tree, n->left, value, order);
  else
    n->right = heightInsert(tree, n->right, value, order);
  refreshHeight(n);
  const std::int32_t b = height(n->left) - height(n->right);
  if (b > 1) {
    if (tree::goesLeft(order, value, n->left->val)) return heightRightRotation(n);
    n->left = heightLeftRotation(n->left);
    return heightRightRotation(n);
  }
  if (b < -1) {
    if (tree::goesLeft(order, value, n->right->val)) {
      n->right = heightRightRotation(n->right);
      return heightLeftRotation(n);
    }
    return heightLeftRotation(n);
  }
  return n;
}

// Shapes and measures over any record with val, left and right ------------

// "(val left right)", "." for an empty link, "(val)" for a leaf.
template <class Record>
std::string shape(const Record* node) {
  if (node == nullptr) return ".";
  if (node->left == nullptr && node->right == nullptr) return "(" + std::to_string(node->val) + ")";
  return "(" + std::to_string(node->val) + " " + shape(node->left) + " " + shape(node->right) + ")";
}

template <class Record>
void inOrderValues(const Record* node, std::vector<std::int32_t>& values) {
  if (node == nullptr) return;
  inOrderValues(node->left, values);
  values.push_back(node->val);
  inOrderValues(node->right, values);
}

// A copy as a plain reference::Tree, for the renderings of reference.h.
template <class Record>
std::unique_ptr<Tree> plainCopy(const Record* node) {
  if (node == nullptr) return nullptr;
  auto copy = std::make_unique<Tree>();
  copy->val = node->val;
  copy->left = plainCopy(node->left);
  copy->right = plainCopy(node->right);
  return copy;
}

// The wrapped sum of the values on level `level` (the root on level 1).
template <class Record>
std::uint32_t levelSum(const Record* node, std::int32_t level) {
  if (node == nullptr) return 0;
  if (level == 1) return static_cast<std::uint32_t>(node->val);
  return levelSum(node->left, level - 1) + levelSum(node->right, level - 1);
}

// The wrapped sum of the values of all leaves.
template <class Record>
std::uint32_t leafSum(const Record* node) {
  if (node == nullptr) return 0;
  if (node->left == nullptr && node->right == nullptr) return static_cast<std::uint32_t>(node->val);
  return leafSum(node->left) + leafSum(node->right);
}

// A plain search tree of `count` values drawn from 0..40, possibly lopsided,
// in records of any kind made by `make(value)`, to rotate anywhere; the caller
// sets their factors or heights.
template <class Record, class Make>
Record* lopsidedTree(std::mt19937& random, int count, Make make) {
  Record* root = nullptr;
  std::uniform_int_distribution<std::int32_t> value(0, 40);
  for (int i = 0; i < count; ++i) {
    Record** link = &root;
    const std::int32_t v = value(random);
    while (*link != nullptr) link = v < (*link)->val ? &(*link)->left : &(*link)->right;
    *link = make(v);
  }
  return root;
}

// Every link below and including `link` that holds a record, in pre-order.
template <class Record>
void collectLinks(Record*& link, std::vector<Record**>& links) {
  if (link == nullptr) return;
  links.push_back(&link);
  collectLinks(link->left, links);
  collectLinks(link->right, links);
}

// Random lists --------------------------------------------------------------

using ListGenerator = std::function<std::vector<std::int32_t>(std::mt19937&)>;

// `count` values drawn from low..high, never 0 (which would end a list).
inline std::vector<std::int32_t> drawnValues(std::mt19937& random, std::int32_t low, std::int32_t high, int count) {
  std::uniform_int_distribution<std::int32_t> value(low, high);
  std::vector<std::int32_t> values;
  while (static_cast<int>(values.size()) < count) {
    const std::int32_t v = value(random);
    if (v != 0) values.push_back(v);
  }
  return values;
}

// A sorted list of `count` values drawn as drawnValues does.
inline std::vector<std::int32_t> sortedValues(std::mt19937& random, int count, bool ascending) {
  std::vector<std::int32_t> values = drawnValues(random, INT_MIN, INT_MAX, count);
  std::sort(values.begin(), values.end());
  if (!ascending) std::reverse(values.begin(), values.end());
  return values;
}

// Small ranges make equal values and equal digit sums frequent; the full
// range brings in both extremes; sorted runs (rising, falling or constant)
// and whole sorted lists make the most rotations; a list of one value repeated
// tests every tie rule at every level.
inline std::vector<std::pair<std::string, ListGenerator>> randomLists() {
  return {
      {"ascending", [](std::mt19937& r) { return sortedValues(r, 1 + static_cast<int>(r() % 150), true); }},
      {"descending", [](std::mt19937& r) { return sortedValues(r, 1 + static_cast<int>(r() % 150), false); }},
      {"all equal",
       [](std::mt19937& r) {
         const std::vector<std::int32_t> one = drawnValues(r, -400, 400, 1);
         return std::vector<std::int32_t>(1 + r() % 100, one[0]);
       }},
      {"small values", [](std::mt19937& r) { return drawnValues(r, -6, 6, 1 + static_cast<int>(r() % 90)); }},
      {"many equal digit sums",
       [](std::mt19937& r) { return drawnValues(r, -40, 320, 1 + static_cast<int>(r() % 120)); }},
      {"full range",
       [](std::mt19937& r) {
         std::vector<std::int32_t> values = drawnValues(r, INT_MIN, INT_MAX, 1 + static_cast<int>(r() % 100));
         for (std::size_t i = 0; i < values.size(); i += 1 + r() % 7) values[i] = r() % 2 ? INT_MIN : INT_MAX;
         return values;
       }},
      {"sorted runs",
       [](std::mt19937& r) {
         std::vector<std::int32_t> values;
         const int runs = 1 + static_cast<int>(r() % 4);
         for (int run = 0; run < runs; ++run) {
           const std::int32_t start = static_cast<std::int32_t>(r() % 200) - 100;
           const std::int32_t step = static_cast<std::int32_t>(r() % 5) - 2;
           for (int i = 0, n = 5 + static_cast<int>(r() % 40); i < n; ++i) {
             const std::int32_t v = start + step * i;
             if (v != 0) values.push_back(v);
           }
         }
         return values;
       }},
  };
}

// The in-order sequence an order must make of `input`: stably sorted by key,
// newest first among equal keys under TieLeft, only the first of each key
// under TieReject.
inline std::vector<std::int32_t> expectedInOrder(std::vector<std::int32_t> input, const tree::KeyOrder& order) {
  if (order.tieSide == tree::TieSide::TieLeft) std::reverse(input.begin(), input.end());
  if (order.tieSide == tree::TieSide::TieReject) {
    std::vector<std::int32_t> firsts;
    for (const std::int32_t v : input) {
      const bool seen =
          std::any_of(firsts.begin(), firsts.end(), [&](std::int32_t f) { return tree::sameKey(order, f, v); });
      if (!seen) firsts.push_back(v);
    }
    input = firsts;
  }
  std::stable_sort(input.begin(), input.end(), [&](std::int32_t a, std::int32_t b) {
    const std::int32_t ka = tree::keyOf(order, a), kb = tree::keyOf(order, b);
    return order.direction == tree::Direction::Ascending ? ka < kb : ka > kb;
  });
  return input;
}

// A zero-terminated list holding `values`.
inline std::string listInput(const std::vector<std::int32_t>& values) {
  std::string text;
  for (const std::int32_t v : values) text += std::to_string(v) + " ";
  return text + "0\n";
}

}  // namespace treetest::reference
