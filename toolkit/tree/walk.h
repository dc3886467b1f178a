// In-order and pre-order walks over any record with `left` and `right`.
//
// Plain search trees can be as high as the number of their records, so the
// walks keep their path in an explicit stack instead of recursing. They visit
// records in exactly the order of the recursive walks, and `visit` may change
// a record's `val` (never its links).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>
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

// Walks of a tree whose balance factors are exact (`bal` is the height of the
// right subtree minus that of the left, avl/balance.h), in one of three orders,
// calling `visit(record, depth)` for each record with its depth below the root.
// A record of a low subtree (below) is visited as a copy of it, taken when
// the walk passed it; the tree is only read.
//
// A plain walk waits on every link in turn: a record's children are known only
// once the record has arrived. These walks keep many independent walks going
// at once instead. The factors tell each subtree's height on the way down, so
// the walk splits the tree into the subtrees of at most kLowHeight levels
// (each under 2^kLowHeight records) and the few records above them. It takes
// the low subtrees kLanes at a time, in the order they are visited, walks each
// in its own lane, one record per lane in turn, with the record each lane
// needs next already asked for, and notes the records each lane reaches; it
// then visits the records above and those noted, all in the walk's order.
// The lanes' loads overlap, so the memory serves kLanes at once.
enum class WalkOrder : std::uint8_t { InOrder, ReverseInOrder, PreOrder };

template <WalkOrder order, class Record, class Visit>
class LaneWalk {
 public:
  static constexpr std::int32_t kLowHeight = 7;
  static constexpr std::size_t kLanes = 32;

  explicit LaneWalk(Visit& visit) : visit_(visit), noted_(kLanes * kLaneRoom), lanes_(kLanes) {
    items_.reserve(kLanes * 64);
  }

  // The tree at `root`, `height` levels high. The records above the low
  // subtrees are walked as the plain walks are, with their path on the heap,
  // so that no walk takes more stack than the plain ones.
  void walk(const Record* root, std::int32_t height) {
    struct Subtree {
      const Record* node;
      std::int32_t depth;
      std::int32_t height;
    };
    // In-order: records above whose second subtree is still to walk;
    // pre-order: the second subtrees themselves.
    std::vector<Subtree> pending;
    Subtree at{root, 0, height};
    for (;;) {
      while (at.node != nullptr && at.height > kLowHeight) {
        const Record& node = *at.node;
        prefetchChildren(node);
        if constexpr (order == WalkOrder::PreOrder) {
          items_.push_back({at.node, at.depth, kAbove});
          pending.push_back({secondChild(node), at.depth + 1, secondHeight(node, at.height)});
        } else {
          pending.push_back(at);
        }
        at = {firstChild(node), at.depth + 1, firstHeight(node, at.height)};
      }
      if (at.node != nullptr) startLane(at.node, at.depth);
      if (pending.empty()) return;
      at = pending.back();
      pending.pop_back();
      if constexpr (order != WalkOrder::PreOrder) {
        items_.push_back({at.node, at.depth, kAbove});
        const Record& node = *at.node;
        at = {secondChild(node), at.depth + 1, secondHeight(node, at.height)};
      }
    }
  }

  // Visits whatever the walk has gathered and not yet visited.
  void finish() {
    runLanes();
    for (const Item& item : items_) {
      if (item.lane == kAbove) {
        visit_(*item.node, item.depth);
        continue;
      }
      const Lane& lane = lanes_[item.lane];
      for (const Copied* at = lane.first; at != lane.end; ++at) visit_(at->node, at->depth);
    }
    items_.clear();
    used_ = 0;
  }

 private:
  // Each low subtree has fewer records than this.
  static constexpr std::size_t kLaneRoom = std::size_t{1} << kLowHeight;

  static constexpr std::size_t kAbove = kLanes;  // the lane of a record above the low subtrees: none

  struct Item {
    const Record* node;  // a record above the low subtrees
    std::int32_t depth;
    std::size_t lane;  // or the lane that walked a low subtree
  };
  struct Noted {
    const Record* node;
    std::int32_t depth;
  };
  // A record a lane reached, copied while it is at hand: by the time the
  // lanes are done and it is visited, the record itself has left the nearest
  // caches, and reading it again would wait on memory a second time.
  struct Copied {
    Record node;
    std::int32_t depth;
  };
  struct Lane {
    std::array<Noted, kLowHeight> path;  // in-order: records whose second subtree is pending;
                                         // pre-order: second subtrees still to walk
    std::size_t pathSize;
    const Record* next;  // the record this lane reaches next, already asked for; null once done
    std::int32_t nextDepth;
    Copied* first;
    Copied* end;
  };

  // The child walked first and the one walked second.
  static const Record* firstChild(const Record& node) {
    return order == WalkOrder::ReverseInOrder ? node.right : node.left;
  }
  static const Record* secondChild(const Record& node) {
    return order == WalkOrder::ReverseInOrder ? node.left : node.right;
  }

  // A child's height, from its parent's `height`: one less, or two where the
  // other child is the deeper.
  static std::int32_t firstHeight(const Record& node, std::int32_t height) {
    const bool secondDeeper = order == WalkOrder::ReverseInOrder ? node.bal < 0 : node.bal > 0;
    return height - (secondDeeper ? 2 : 1);
  }
  static std::int32_t secondHeight(const Record& node, std::int32_t height) {
    const bool firstDeeper = order == WalkOrder::ReverseInOrder ? node.bal > 0 : node.bal < 0;
    return height - (firstDeeper ? 2 : 1);
  }

  void startLane(const Record* node, std::int32_t depth) {
    if (used_ == kLanes) finish();
    Lane& lane = lanes_[used_];
    lane.pathSize = 0;
    lane.next = node;
    lane.nextDepth = depth;
    lane.first = lane.end = noted_.data() + used_ * kLaneRoom;
    prefetchRecord(node);
    items_.push_back({nullptr, depth, used_});
    ++used_;
  }

  // One record further in each lane in turn, until every lane is done.
  void runLanes() {
    for (bool busy = true; busy;) {
      busy = false;
      for (std::size_t i = 0; i < used_; ++i) {
        Lane& lane = lanes_[i];
        if (lane.next == nullptr) continue;
        step(lane);
        busy = true;
      }
    }
  }

  // Reads the record the lane reached, which was asked for a round earlier,
  // notes the records it passes before it needs another, and asks for that.
  static void step(Lane& lane) {
    const Record* node = lane.next;
    const std::int32_t depth = lane.nextDepth;
    if constexpr (order == WalkOrder::PreOrder) {
      *lane.end++ = {*node, depth};
      if (const Record* later = secondChild(*node)) {
        prefetchRecord(later);
        lane.path[lane.pathSize++] = {later, depth + 1};
      }
      lane.next = firstChild(*node);
      lane.nextDepth = depth + 1;
      if (lane.next == nullptr && lane.pathSize > 0) {
        const Noted resumed = lane.path[--lane.pathSize];
        lane.next = resumed.node;
        lane.nextDepth = resumed.depth;
      }
    } else {
      lane.path[lane.pathSize++] = {node, depth};
      lane.next = firstChild(*node);
      lane.nextDepth = depth + 1;
      while (lane.next == nullptr && lane.pathSize > 0) {
        const Noted done = lane.path[--lane.pathSize];
        *lane.end++ = {*done.node, done.depth};
        lane.next = secondChild(*done.node);
        lane.nextDepth = done.depth + 1;
      }
    }
    if (lane.next != nullptr) prefetchRecord(lane.next);
  }

  Visit& visit_;
  std::vector<Item> items_;    // records above the low subtrees and low subtrees, in the walk's order
  std::vector<Copied> noted_;  // each lane's records in the walk's order, kLaneRoom a lane
  std::vector<Lane> lanes_;    // on the heap, as all of the walk's state
  std::size_t used_ = 0;       // lanes started since the last finish
};

// Visits every record of the tree at `root`, `height` levels high (its depth
// by the factors), in `order`, as `visit(record, depth)` with the root at 0.
template <WalkOrder order, class Record, class Visit>
void walkByFactors(const Record* root, std::int32_t height, Visit&& visit) {
  LaneWalk<order, Record, std::remove_reference_t<Visit>> lanes(visit);
  lanes.walk(root, height);
  lanes.finish();
}

}  // namespace tree
