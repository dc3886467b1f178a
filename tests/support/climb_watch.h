// A scheme's climb (avl/balance.h, avl/height.h) as the fast builders use it:
// a tree built by the descent and hangAndClimb alone, each climb watched
// through its hook. Checks what a climb promises beyond the tree it builds:
// that it asks the hook about a link before it changes the record above it
// or rewrites the link, that `rotated` names the one record a rotation moved
// down (and -1 that none moved), and, for the balance factors, that the result
// says whether the tree grew.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "toolkit/avl/balance.h"
#include "toolkit/avl/height.h"
#include "toolkit/avl/links.h"
#include "toolkit/tree/order.h"

namespace treetest {

// What a climb may change in a record: its factor or height and its links.
template <class Record>
struct ClimbedState {
  std::int32_t field;
  const Record* left;
  const Record* right;
  bool operator==(const ClimbedState&) const = default;
};

template <class Record>
ClimbedState<Record> climbedState(const Record& record) {
  if constexpr (tree::BalanceRecord<Record>) {
    return {record.bal, record.left, record.right};
  } else {
    return {record.h, record.left, record.right};
  }
}

// A hook for a way just found, so confirming nothing, that notes each index it
// is asked about and whether the record above had changed by then.
template <class Record>
struct WatchingHook {
  const std::vector<ClimbedState<Record>>* before;  // the way's records before the climb
  std::vector<bool>* asked;
  std::string* fault;

  int operator()(const tree::Way<Record>& way, int i) const {
    (*asked)[static_cast<std::size_t>(i)] = true;
    if (i > 0 && climbedState(*way.nodes[i - 1]) != (*before)[static_cast<std::size_t>(i - 1)] && fault->empty())
      *fault = "the record at " + std::to_string(i - 1) + " changed before the link below it was confirmed";
    return i;
  }
};

// The first broken promise of one climb along `way`, whose records were in
// `before` and which reported `rotated`, or "".
template <class Record>
std::string climbedWrongly(Record* root, const tree::Way<Record>& way, const std::vector<ClimbedState<Record>>& before,
                           const std::vector<bool>& asked, int rotated) {
  using tree::child;
  using tree::opposite;
  const int depth = way.depth;
  if (rotated < -1 || rotated >= depth) return "rotated is " + std::to_string(rotated);
  for (int j = 0; j + 1 < depth; ++j)
    if (climbedState(*way.nodes[j]) != before[static_cast<std::size_t>(j)] && !asked[static_cast<std::size_t>(j) + 1])
      return "the record at " + std::to_string(j) + " changed with the link below it unconfirmed";
  if (rotated >= 0 && !asked[static_cast<std::size_t>(rotated)])
    return "a rotation at " + std::to_string(rotated) + " rewrote an unconfirmed link";
  // Above the record that changed its parent's link, links are as they were;
  // that parent keeps the one off the way.
  const int relinked = rotated < 0 ? depth - 1 : rotated - 1;
  for (int j = 0; j <= relinked; ++j) {
    const Record& n = *way.nodes[j];
    const ClimbedState<Record>& was = before[static_cast<std::size_t>(j)];
    const tree::Side off = opposite(way.sides[j]);
    const bool kept = j < relinked ? n.left == was.left && n.right == was.right
                                   : child(n, off) == (off == tree::Side::Left ? was.left : was.right);
    if (!kept) return "the links of the record at " + std::to_string(j) + " changed";
  }
  if (rotated >= 0) {
    const Record* top = rotated == 0 ? root : child(*way.nodes[rotated - 1], way.sides[rotated - 1]);
    if (top == way.nodes[rotated] || child(*top, opposite(way.sides[rotated])) != way.nodes[rotated])
      return "the record at " + std::to_string(rotated) + " is not the one a rotation moved down";
  }
  return "";
}

// Inserts `values` into the tree at `root` by the descent and the climb, each
// leaf made by `makeLeaf(value)`, and returns the first broken promise of a
// climb, or "". The tree itself is left for the caller to compare.
template <class Record, class MakeLeaf>
std::string climbFault(Record*& root, const std::vector<std::int32_t>& values, const tree::KeyOrder& order,
                       MakeLeaf makeLeaf) {
  const auto way = std::make_unique<tree::Way<Record>>();
  for (std::size_t k = 0; k < values.size(); ++k) {
    const std::string at = ", inserting value " + std::to_string(k);
    if (!tree::descend(root, tree::keyOf(order, values[k]), order, *way)) continue;
    std::vector<ClimbedState<Record>> before;
    before.reserve(static_cast<std::size_t>(way->depth));
    for (int i = 0; i < way->depth; ++i) before.push_back(climbedState(*way->nodes[i]));
    std::vector<bool> asked(static_cast<std::size_t>(way->depth) + 1);
    std::string fault;
    const WatchingHook<Record> hook{&before, &asked, &fault};
    Record* leaf = makeLeaf(values[k]);
    int rotated = -2;
    if constexpr (tree::BalanceRecord<Record>) {
      const std::int32_t depthBefore = tree::dubina(root);
      const bool deeper = tree::hangAndClimb(root, *way, leaf, rotated, hook);
      if (deeper != (tree::dubina(root) == depthBefore + 1))
        return "the climb says deeper " + std::to_string(deeper) + at;
    } else {
      root = tree::hangAndClimb(root, *way, leaf, rotated, hook);
    }
    if (!fault.empty()) return fault + at;
    fault = climbedWrongly(root, *way, before, asked, rotated);
    if (!fault.empty()) return fault + at;
  }
  return "";
}

}  // namespace treetest
