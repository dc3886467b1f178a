// A scheme's climb (avl/balance.h, avl/height.h) as the fast builders use it:
// a tree built by the descent and hangAndClimb alone, each climb watched
// through its hook. Checks what a climb promises beyond the tree it builds:
// that it asks the hook about a link before it changes the record above it
// or rewrites the link, that `rotated` names the one record a rotation moved
// down (and -1 that none moved), and, for the balance factors, that the result
// says whether the tree grew; and, for the records that keep a tilt, that it
// is their children's difference of heights.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/lists.h"
#include "toolkit/avl/balance.h"
#include "toolkit/avl/height.h"
#include "toolkit/avl/links.h"
#include "toolkit/tree/order.h"

namespace treetest {

// What a climb may change in a record: its factor or height, its tilt where
// it keeps one, and its links.
template <class Record>
struct ClimbedState {
  std::int32_t field;
  std::int32_t tilt;
  const Record* left;
  const Record* right;
  bool operator==(const ClimbedState&) const = default;
};

template <class Record>
ClimbedState<Record> climbedState(const Record& record) {
  if constexpr (tree::BalanceRecord<Record>) {
    return {record.bal, 0, record.left, record.right};
  } else if constexpr (tree::TiltedRecord<Record>) {
    return {record.h, record.tilt, record.left, record.right};
  } else {
    return {record.h, 0, record.left, record.right};
  }
}

namespace detail {

// The measured height of the subtree at `node`; notes in `fault` the first
// record, in post-order, whose tilt is not its children's difference.
template <class Record>
std::int32_t measureTilts(const Record* node, std::string& fault) {
  if (node == nullptr) return 0;
  const std::int32_t left = measureTilts(node->left, fault);
  const std::int32_t right = measureTilts(node->right, fault);
  if (node->tilt != left - right && fault.empty())
    fault = "record " + std::to_string(node->val) + " holds tilt " + std::to_string(node->tilt) + ", measured " +
            std::to_string(left - right);
  return 1 + std::max(left, right);
}

}  // namespace detail

// "" when every record of the tree at `root` holds the left height less the
// right as its tilt, or has no tilt to hold; otherwise the first that does not.
template <class Record>
std::string tiltFault(const Record* root) {
  std::string fault;
  if constexpr (tree::TiltedRecord<Record>) detail::measureTilts(root, fault);
  return fault;
}

// randomLists (tests/support/lists.h) and the lists that make the most double
// rotations and the most stops: ends that close in on each other, ways that
// turn at every level (each value between the two before it), and runs of
// values already in the list between runs of fresh ones.
inline std::vector<std::pair<std::string, ListGenerator>> climbLists() {
  std::vector<std::pair<std::string, ListGenerator>> lists = randomLists();
  lists.emplace_back("closing ends", [](std::mt19937& r) {
    const std::int32_t low = static_cast<std::int32_t>(r() % 1000) + 1;
    const std::int32_t count = 2 + static_cast<std::int32_t>(r() % 120);
    std::vector<std::int32_t> values;
    values.reserve(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i) values.push_back(i % 2 == 0 ? low + i / 2 : low + count - i / 2);
    return values;
  });
  lists.emplace_back("turning at every level", [](std::mt19937& r) {
    std::vector<std::int32_t> values;
    for (int zig = 0, zigs = 1 + static_cast<int>(r() % 6); zig < zigs; ++zig) {
      std::int32_t value = static_cast<std::int32_t>(r() % (1u << 24)) + (1 << 22);
      const bool upFirst = r() % 2 == 0;
      values.push_back(value);
      for (std::int32_t step = 1 << 20; step > 0; step /= 2) {
        value += (values.size() % 2 == 0) == upFirst ? step : -step;
        values.push_back(value);
      }
    }
    return values;
  });
  lists.emplace_back("repeats between fresh values", [](std::mt19937& r) {
    std::vector<std::int32_t> values = drawnValues(r, -1000, 1000, 1);
    for (int run = 0, runs = 2 + static_cast<int>(r() % 8); run < runs; ++run) {
      const int length = 1 + static_cast<int>(r() % 20);
      if (run % 2 == 0) {
        for (const std::int32_t v : drawnValues(r, -1000, 1000, length)) values.push_back(v);
      } else {
        for (int i = 0; i < length; ++i) values.push_back(values[r() % values.size()]);
      }
    }
    return values;
  });
  return lists;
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
    if (fault.empty()) fault = tiltFault(root);
    if (!fault.empty()) return fault + at;
  }
  return "";
}

}  // namespace treetest
