#include "toolkit/search_tree.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace tree {
namespace {

// The key as the index sorts it: ascending in the tree's in-order. Under
// Descending a greater key comes first, and ~key reverses the order of all
// 32-bit keys without overflow.
std::int32_t rankOf(const KeyOrder& order, std::int32_t val) {
  const std::int32_t key = keyOf(order, val);
  return order.direction == Direction::Ascending ? key : ~key;
}

// Every index node off the two outer edges is at least half full, so even
// 2^32 distinct keys stay well within this many branch levels.
constexpr int kMaxBranchLevels = 16;

// The way down from the top to a leaf, for splits to climb back up.
struct Path {
  std::array<KeyBranch*, kMaxBranchLevels> branch{};  // top first
  std::array<std::int32_t, kMaxBranchLevels> at{};    // child taken in each branch
  std::array<bool, kMaxBranchLevels> leftEdge{};      // branch is the leftmost of its level
  std::array<bool, kMaxBranchLevels> rightEdge{};     // branch is the rightmost of its level
};

struct Entry {
  std::int32_t rank;
  Node* first;
  Node* last;
};

Entry entryAt(const KeyLeaf* leaf, std::int32_t i) { return {leaf->rank[i], leaf->first[i], leaf->last[i]}; }

void putEntry(KeyLeaf* leaf, std::int32_t i, const Entry& entry) {
  leaf->rank[i] = entry.rank;
  leaf->first[i] = entry.first;
  leaf->last[i] = entry.last;
}

// The last record of the keys before entry i, or null when there are none.
Node* lastBefore(const KeyLeaf* leaf, std::int32_t i) {
  if (i > 0) return leaf->last[i - 1];
  return leaf->prev != nullptr ? leaf->prev->last[leaf->prev->count - 1] : nullptr;
}

// The first record of the keys from entry i on, or null when there are none.
Node* firstFrom(const KeyLeaf* leaf, std::int32_t i) {
  if (i < leaf->count) return leaf->first[i];
  return leaf->next != nullptr ? leaf->next->first[0] : nullptr;
}

// Links `node` into the one empty link between its in-order neighbours. The
// tree is not empty, so at least one neighbour exists; when the predecessor's
// right link is taken, the successor is in that right subtree and its left
// link is free.
void hang(Node* node, Node* pred, Node* succ) {
  if (pred != nullptr && pred->right == nullptr)
    pred->right = node;
  else
    succ->left = node;
}

// How many of `total` items stay in the left node when a full node splits. Sorted input adds at an outer end of the
// index over and over: the split there leaves the old node full and starts a nearly empty one, so such runs fill nodes
// completely instead of by half.
std::int32_t itemsKept(std::int32_t total, bool appendsAtRightEnd, bool prependsAtLeftEnd) {
  if (appendsAtRightEnd) return total - 1;
  if (prependsAtLeftEnd) return 1;
  return total / 2;
}

// Adds `child`, whose keys all are at least `sep`, right after the child taken
// at the lowest branch of `path`, splitting full branches on the way up.
void insertChild(Arena& arena, SearchTreeIndex& index, const Path& path, std::int32_t sep, KeyChild child) {
  for (int d = index.branchLevels - 1; d >= 0; --d) {
    KeyBranch* branch = path.branch[static_cast<std::size_t>(d)];
    const std::int32_t pos = path.at[static_cast<std::size_t>(d)] + 1;  // the new child's place
    if (branch->count < kBranchChildren) {
      std::copy_backward(branch->child + pos, branch->child + branch->count, branch->child + branch->count + 1);
      std::copy_backward(branch->rank + (pos - 1), branch->rank + (branch->count - 1), branch->rank + branch->count);
      branch->child[pos] = child;
      branch->rank[pos - 1] = sep;
      ++branch->count;
      return;
    }
    // Children and separators with the new ones in place; sepAll[k] lies
    // between childAll[k] and childAll[k + 1].
    std::array<KeyChild, kBranchChildren + 1> childAll;
    std::array<std::int32_t, kBranchChildren> sepAll;
    std::copy(branch->child, branch->child + pos, childAll.begin());
    childAll[static_cast<std::size_t>(pos)] = child;
    std::copy(branch->child + pos, branch->child + kBranchChildren, childAll.begin() + pos + 1);
    std::copy(branch->rank, branch->rank + (pos - 1), sepAll.begin());
    sepAll[static_cast<std::size_t>(pos - 1)] = sep;
    std::copy(branch->rank + (pos - 1), branch->rank + (kBranchChildren - 1), sepAll.begin() + pos);

    const std::int32_t total = kBranchChildren + 1;
    const std::int32_t kept = itemsKept(total, path.rightEdge[static_cast<std::size_t>(d)] && pos == kBranchChildren,
                                        path.leftEdge[static_cast<std::size_t>(d)] && pos == 1);
    KeyBranch* right = makeRecord<KeyBranch>(arena);
    branch->count = kept;
    std::copy(childAll.begin(), childAll.begin() + kept, branch->child);
    std::copy(sepAll.begin(), sepAll.begin() + kept - 1, branch->rank);
    right->count = total - kept;
    std::copy(childAll.begin() + kept, childAll.end(), right->child);
    std::copy(sepAll.begin() + kept, sepAll.end(), right->rank);
    // The separator between the halves moves up.
    sep = sepAll[static_cast<std::size_t>(kept - 1)];
    child = KeyChild{.branch = right};
  }
  // The top itself split: a new top above the two halves.
  KeyBranch* top = makeRecord<KeyBranch>(arena);
  top->count = 2;
  top->child[0] = index.top;
  top->child[1] = child;
  top->rank[0] = sep;
  index.top = KeyChild{.branch = top};
  ++index.branchLevels;
}

// Puts a new entry at place `pos` of `leaf`, splitting it when it is full.
void insertEntry(Arena& arena, SearchTreeIndex& index, const Path& path, KeyLeaf* leaf, std::int32_t pos,
                 const Entry& entry) {
  if (leaf->count < kLeafEntries) {
    for (std::int32_t i = leaf->count; i > pos; --i) putEntry(leaf, i, entryAt(leaf, i - 1));
    putEntry(leaf, pos, entry);
    ++leaf->count;
    return;
  }
  std::array<Entry, kLeafEntries + 1> all;
  for (std::int32_t i = 0; i < pos; ++i) all[static_cast<std::size_t>(i)] = entryAt(leaf, i);
  all[static_cast<std::size_t>(pos)] = entry;
  for (std::int32_t i = pos; i < kLeafEntries; ++i) all[static_cast<std::size_t>(i) + 1] = entryAt(leaf, i);

  const std::int32_t total = kLeafEntries + 1;
  const std::int32_t kept =
      itemsKept(total, leaf->next == nullptr && pos == kLeafEntries, leaf->prev == nullptr && pos == 0);
  KeyLeaf* right = makeRecord<KeyLeaf>(arena);
  leaf->count = kept;
  for (std::int32_t i = 0; i < kept; ++i) putEntry(leaf, i, all[static_cast<std::size_t>(i)]);
  right->count = total - kept;
  for (std::int32_t i = kept; i < total; ++i) putEntry(right, i - kept, all[static_cast<std::size_t>(i)]);
  right->prev = leaf;
  right->next = leaf->next;
  if (leaf->next != nullptr) leaf->next->prev = right;
  leaf->next = right;
  insertChild(arena, index, path, right->rank[0], KeyChild{.leaf = right});
}

}  // namespace

void dodaj(Arena& arena, SearchTreeIndex& index, std::int32_t val, const KeyOrder& order) {
  const std::int32_t rank = rankOf(order, val);
  if (index.root == nullptr) {
    KeyLeaf* leaf = makeRecord<KeyLeaf>(arena);
    Node* node = noviCvor(arena, val);
    leaf->count = 1;
    putEntry(leaf, 0, {rank, node, node});
    index.top = KeyChild{.leaf = leaf};
    index.root = node;
    return;
  }

  Path path;
  KeyChild at = index.top;
  bool leftEdge = true;
  bool rightEdge = true;
  for (int d = 0; d < index.branchLevels; ++d) {
    KeyBranch* branch = at.branch;
    const std::int32_t* seps = branch->rank;
    const auto i = static_cast<std::int32_t>(std::upper_bound(seps, seps + (branch->count - 1), rank) - seps);
    const auto level = static_cast<std::size_t>(d);
    path.branch[level] = branch;
    path.at[level] = i;
    path.leftEdge[level] = leftEdge;
    path.rightEdge[level] = rightEdge;
    leftEdge = leftEdge && i == 0;
    rightEdge = rightEdge && i == branch->count - 1;
    at = branch->child[i];
  }
  KeyLeaf* leaf = at.leaf;
  // The first entry whose key is not less; the separators above guarantee an
  // equal key, if present, is in this leaf.
  const auto pos = static_cast<std::int32_t>(std::lower_bound(leaf->rank, leaf->rank + leaf->count, rank) - leaf->rank);
  const bool present = pos < leaf->count && leaf->rank[pos] == rank;
  if (present && order.tieSide == TieSide::TieReject) return;

  Node* node = noviCvor(arena, val);
  if (present) {
    // TieRight puts the new record after every record of its key in
    // in-order, TieLeft before every one.
    if (order.tieSide == TieSide::TieRight) {
      hang(node, leaf->last[pos], firstFrom(leaf, pos + 1));
      leaf->last[pos] = node;
    } else {
      hang(node, lastBefore(leaf, pos), leaf->first[pos]);
      leaf->first[pos] = node;
    }
    return;
  }
  hang(node, lastBefore(leaf, pos), firstFrom(leaf, pos));
  insertEntry(arena, index, path, leaf, pos, {rank, node, node});
}

}  // namespace tree
