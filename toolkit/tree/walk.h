// In-order and pre-order walks over any record with `left` and `right`.
//
// Plain search trees can be as high as the number of their records, so the
// walks keep their path in an explicit stack instead of recursing. They visit
// records in exactly the order of the recursive walks, and `visit` may change
// a record's `val` (never its links).
#pragma once

#include <vector>

#include "toolkit/fast/prefetch.h"

namespace tree {

// Left subtree, record, right subtree. `arrive(record)` is called when the
// walk first reaches a record, before its left subtree; records are visited in
// the reverse of the order in which they arrived and still wait, so a caller
// can keep what it noted on arrival on a stack of its own.
template <class Record, class Arrive, class Visit>
void inOrder(Record* root, Arrive&& arrive, Visit&& visit) {
  std::vector<Record*> path;  // records whose left subtree is being walked
  Record* node = root;
  for (;;) {
    for (; node != nullptr; node = node->left) {
      // A right child is walked only after its parent's left subtree: time
      // enough for its record to arrive from memory.
      prefetch(node->right);
      arrive(*node);
      path.push_back(node);
    }
    if (path.empty()) return;
    Record* next = path.back();
    path.pop_back();
    visit(*next);
    node = next->right;
  }
}

template <class Record, class Visit>
void inOrder(Record* root, Visit&& visit) {
  inOrder(
      root, [](Record&) {}, visit);
}

// Record, left subtree, right subtree.
template <class Record, class Visit>
void preOrder(Record* root, Visit&& visit) {
  std::vector<Record*> pending;  // right subtrees still to walk, nearest last
  Record* node = root;
  for (;;) {
    for (; node != nullptr; node = node->left) {
      visit(*node);
      if (node->right != nullptr) pending.push_back(node->right);
    }
    if (pending.empty()) return;
    node = pending.back();
    pending.pop_back();
  }
}

}  // namespace tree
