// Plain recursive AVL insertions, transcribed step by step with a separate
// left and right case each, for the toolkit's insertions to agree with. The
// balance-factor rotations here measure both subtrees afresh instead of
// deriving the factors, so they check the toolkit's arithmetic.
#pragma once

#include <algorithm>
#include <cstdint>
#include <deque>
#include <vector>

#include "toolkit/tree/order.h"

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

}  // namespace treetest::reference
