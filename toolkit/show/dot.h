// Pictures of the trees: a Graphviz DOT graph of what a program builds, for
// `PROGRAM --dot`.
//
// Works on any record with `val`, `left` and `right`, as the drawing does. A
// record with `bal` or `h` shows it under its value (`bal` with its sign, as
// `bal=+1`); under a digit-sum order the label shows the key too
// (`37 · 10`), taken by `entryKey(record, order)` where the record supplies
// one; and where asked, the record's level counted from the bottom, as
// value-avl-traced's trace lines count it (`level 2`). A title right above the
// tree says what these numbers are (dot::legend).
//
// A graph is made of parts, each written by one function: the opening with
// the graph's label (beginDot), a tree (writeDotTree), the title over a tree
// (writeDotTitle), the fence between two trees (writeDotFence) and the close
// (endDot). Every node keeps its name from one run to the next: the records
// are `a<i>` and `b<i>`, the lines under them `A<i>` and `B<i>`, the title
// points `ta` and `tb`, the fence `s` down to `S`.
//
// Record i of a tree in in-order is node `a<i>` (`b<i>` in a second tree), so
// the names themselves give the order a picture must show from left to right.
// dot keeps the children of a node in the order of their edges
// (`ordering=out`), but places a node only near its children, so on its own it
// lets a subtree drift under an ancestor on the wrong side. So below every
// record with a child an invisible line (`a<i>->A<i>`) runs straight down,
// between its left and its right subtree, as deep as the outer edge of either
// subtree reaches (the right edge of the left subtree, the left edge of the
// right one): every node that could stray is kept on its side, and a lone
// child stands beside its parent, not under it. The outer edges of all
// subtrees together hold each record at most twice, so the lines are linear
// in the tree. Their weight (lineWeight) outweighs the pull of the tree's own
// edges.
//
// Every walk keeps its path in an explicit stack, so a chain of a million
// records is written under a small stack. The text is about 60 bytes a node,
// made a line at a time in a small buffer and handed to the output whole;
// each walk does only what its run of lines needs, and a line's depth comes
// from levels the walk has at hand.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "toolkit/fast/prefetch.h"
#include "toolkit/run/output.h"
#include "toolkit/show/marks.h"
#include "toolkit/tree/arith.h"
#include "toolkit/tree/order.h"
#include "toolkit/tree/search_tree.h"

namespace tree {

// How one tree is shown: the letter its nodes are named with, the order it
// was built by (for the keys), the records filled in, and whether each record
// shows its level counted from the bottom (the last level being 1).
struct DotTree {
  char name;
  KeyOrder order;
  DotMarks marks = DotMarks::None;
  bool levels = false;
};

namespace dot {

// A place in the in-order walk: the record, its level (the root's is 1), and
// the numbers of its left child (once that is walked) and of its parent when
// it is a right child, or kNone; and whether it is its parent's left child,
// whose number the parent then takes without looking at its links again.
template <class Record>
struct Step {
  const Record* node;
  std::uint32_t level;
  std::uint32_t leftChild;
  std::uint32_t parent;
  bool leftOfParent;
};

inline constexpr std::uint32_t kNone = UINT32_MAX;

// The records whose left subtree is being walked, nearest last. It starts with
// room for any balanced tree's path and doubles, out of the walk's way, where
// a plain tree goes deeper: so a chain of a million records costs the walk a
// score of allocations and no stack.
template <class Frame>
class Path {
 public:
  Path() : frames_(unsetFrames(kFirstRoom)), room_(kFirstRoom) {}

  void push(const Frame& frame) {
    if (size_ == room_) grow();
    frames_[size_++] = frame;
  }
  Frame pop() { return frames_[--size_]; }
  Frame& back() { return frames_[size_ - 1]; }
  const Frame& below() const { return frames_[size_ - 2]; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

 private:
  static constexpr std::size_t kFirstRoom = 128;

  // Frames left unset, as the walk sets each before it reads it. Not
  // make_unique_for_overwrite, which the browser build's library lacks.
  static std::unique_ptr<Frame[]> unsetFrames(std::size_t frames) {
    return std::unique_ptr<Frame[]>(new Frame[frames]);
  }

  [[gnu::noinline]] void grow() {
    std::unique_ptr<Frame[]> larger = unsetFrames(2 * room_);
    std::copy(frames_.get(), frames_.get() + size_, larger.get());
    frames_ = std::move(larger);
    room_ *= 2;
  }

  std::unique_ptr<Frame[]> frames_;
  std::size_t room_;
  std::size_t size_ = 0;
};

// Calls visit(step, number) for every record in in-order, numbering them from 0.
template <class Record, class Visit>
void walk(const Record* root, Visit&& visit) {
  Path<Step<Record>> path;
  const Record* node = root;
  std::uint32_t level = 1;
  std::uint32_t parent = kNone;  // the number of the record whose right child `node` is
  std::uint32_t next = 0;
  for (;;) {
    for (bool left = false; node != nullptr; node = node->left, ++level, left = true) {
      // A right child is walked only after its parent's left subtree: time
      // enough for its record to arrive from memory.
      if (node->right != nullptr) prefetch(node->right);
      path.push({node, level, kNone, parent, left});
      parent = kNone;
    }
    if (path.empty()) return;
    const Step<Record> step = path.pop();
    // The next right subtrees are those of the top records, whose roots were
    // asked for when they were pushed and have come by now: their children
    // are the next loads that would wait, where records lie all over memory.
    // The two nearest give the loads time enough; a null link is not asked
    // for, which costs more than the test.
    const auto askAfter = [](const Record* above) {
      if (const Record* after = above->right; after != nullptr) {
        if (after->left != nullptr) prefetch(after->left);
        if (after->right != nullptr) prefetch(after->right);
      }
    };
    if (!path.empty()) {
      askAfter(path.back().node);
      if (path.size() > 1) askAfter(path.below().node);
    }
    const std::uint32_t number = next++;
    visit(step, number);
    if (step.leftOfParent) path.back().leftChild = number;
    node = step.node->right;
    level = step.level + 1;
    parent = number;
  }
}

// A line must outweigh the tree's edges: a zigzag of a few thousand records
// bends a line lighter than about its length. But dot sums these weights in
// an int and crashes past 2^31, so a large tree's lines are lighter; dot takes
// hours over such a tree anyway.
inline std::uint32_t lineWeight(std::uint32_t records) {
  constexpr std::uint32_t kHeaviest = 10000;
  constexpr std::uint32_t kTotal = std::uint32_t{1} << 27;
  if (records <= kTotal / kHeaviest) return kHeaviest;
  return kTotal / records;
}

template <class Record>
std::uint32_t height(const Record* root) {
  std::uint32_t highest = 0;
  walk(root, [&highest](const Step<Record>& step, std::uint32_t) {
    if (step.level > highest) highest = step.level;
  });
  return highest;
}

template <std::size_t Size>
char* put(char* at, const char (&text)[Size]) {
  std::memcpy(at, text, Size - 1);
  return at + Size - 1;
}

inline char* putNode(char* at, char name, std::uint32_t number) {
  *at = name;
  return formatNumber(at + 1, number);
}

inline char* putEdge(char* at, char name, std::uint32_t from, char toName, std::uint32_t to) {
  at = put(putNode(at, name, from), "->");
  return putNode(at, toName, to);
}

inline void writeNumber(Output& out, std::uint32_t number) {
  char digits[kLongestNumber];
  writeBytes(out, digits, static_cast<std::size_t>(formatNumber(digits, number) - digits));
}

inline void writeNode(Output& out, char name, std::uint32_t number) {
  char text[1 + kLongestNumber];
  writeBytes(out, text, static_cast<std::size_t>(putNode(text, name, number) - text));
}

// Text made in a buffer of its own, a line at a time, and handed to the
// output a few lines at once: the output's own writes take a call a piece.
// Whatever writes to the output directly must come after flush().
class Text {
 public:
  // More than the longest line puts: a record's, 167 bytes with every mark
  // and the longest number of each kind, with its left link.
  static constexpr std::size_t kLongestLine = 192;

  explicit Text(Output& out) : out_(out) {}

  // Where the next line goes, with room for kLongestLine bytes.
  char* line() {
    if (sizeof buffer_ - used_ < kLongestLine) flush();
    return buffer_ + used_;
  }
  void done(const char* end) { used_ = static_cast<std::size_t>(end - buffer_); }
  void flush() {
    writeBytes(out_, buffer_, used_);
    used_ = 0;
  }

 private:
  Output& out_;
  std::size_t used_ = 0;
  char buffer_[512];
};

template <class Record>
std::int32_t keyShown(const Record& record, const KeyOrder& order) {
  if constexpr (requires { entryKey(record, order); })
    return entryKey(record, order);
  else
    return keyOf(order, record.val);
}

// The label's text: the value, the key under a digit-sum order, the balance
// factor (signed, so that +1 and -1 read as the sides they lean to) or the
// height the record keeps, and the level from the bottom where `level` is not
// 0. Only digits, signs and fixed words, so nothing in it needs escaping.
template <class Record>
char* putLabel(char* at, const Record& record, const KeyOrder& order, std::uint32_t level) {
  *at++ = '"';
  at = formatInt(at, record.val);
  if (order.keyRule.kind == KeyKind::DigitSum) at = formatInt(put(at, " \u00b7 "), keyShown(record, order));
  if constexpr (requires { record.bal; }) {
    at = put(at, "\\nbal=");
    if (record.bal > 0) *at++ = '+';
    at = formatInt(at, record.bal);
  } else if constexpr (requires { record.h; }) {
    at = formatInt(put(at, "\\nh="), record.h);
  }
  if (level != 0) at = formatNumber(put(at, "\\nlevel "), level);
  *at++ = '"';
  return at;
}

// The title over a tree: one line for each kind of number its records show
// beside the value, and one where the tree turned repeated keys away, since
// the picture has fewer records than the list values; empty where there is
// nothing to say.
template <class Record>
std::string legend(const DotTree& tree) {
  std::string lines;
  const auto add = [&lines](std::string_view line) {
    if (!lines.empty()) lines += '\n';
    lines += line;
  };
  if (tree.order.keyRule.kind == KeyKind::DigitSum) add("value \u00b7 key, its digit sum");
  if constexpr (requires(const Record& r) { r.bal; })
    add("bal: right height minus left height");
  else if constexpr (requires(const Record& r) { r.h; })
    add("h: height, a leaf's being 1");
  if (tree.levels) add("level: as the trace lines count it, 1 on the last level");
  if (tree.order.tieSide == TieSide::TieReject)
    add(tree.order.keyRule.kind == KeyKind::DigitSum ? "a value whose key is in the tree already is left out"
                                                     : "a value in the tree already is left out");
  return lines;
}

template <class Record>
bool marked(const Record& record, std::uint32_t level, DotMarks marks, std::uint32_t lastLevel) {
  switch (marks) {
    case DotMarks::None:
      return false;
    case DotMarks::LastLevel:
      return level == lastLevel;
    case DotMarks::Leaves:
      return record.left == nullptr && record.right == nullptr;
  }
  return false;
}

// What one walk finds out before a graph is written: the tree's height and
// the sum, wrapped at 32 bits, of the records `marks` fills in. The last
// level's sum starts over at every level deeper than those before it, so the
// walk need not know the height first.
struct Survey {
  std::uint32_t height = 0;
  std::int32_t sum = 0;
};

template <class Record>
Survey survey(const Record* root, DotMarks marks) {
  Survey found;
  walk(root, [&](const Step<Record>& step, std::uint32_t) {
    const std::int32_t val = step.node->val;
    if (step.level > found.height) {
      found.height = step.level;
      if (marks == DotMarks::LastLevel) found.sum = 0;
    }
    if (marks == DotMarks::LastLevel ? step.level == found.height : marked(*step.node, step.level, marks, 0))
      found.sum = wrappingAdd(found.sum, val);
  });
  return found;
}

}  // namespace dot

// The sum, wrapped at 32 bits, of the records that `marks` fills in.
template <class Record>
std::int32_t markedSum(const Record* root, DotMarks marks) {
  return dot::survey(root, marks).sum;
}

// The opening of the graph named after the program; `label`, when not empty,
// is shown under it, a line for each line of its text.
void beginDot(Output& out, std::string_view program, std::string_view label = {});
void endDot(Output& out);

// The title, a line for each line of its text, right above the tree named
// `name`, whose root is `root` (kNone when the tree is empty). A title node of
// its own would stand a whole rank above the root, a blank row between; so
// the title is the head label of an invisible edge that comes straight down
// onto the root from the point `t<name>`, just above the root's box. Over an
// empty tree the point is the title itself.
void writeDotTitle(Output& out, char name, std::string_view title, std::uint32_t root);

// The fence between the trees `a` (left) and `b` (right) of a graph, both
// `depth` ranks deep below their titles: the titles `ta` and `tb` in one row
// with the point `s` between them, kept in that order by invisible edges,
// and from `s` an invisible line of `weight` straight down as deep as the
// trees go. dot keeps the two trees on their sides of it as it keeps a
// record's subtrees on theirs (see writeDotTree), so every record of `b`
// lies to the right of every record of `a`; without it dot packs the trees
// into each other's columns, as it does any two loose parts of a graph.
void writeDotFence(Output& out, std::uint32_t depth, std::uint32_t weight);

// The records a step of `--steps --dot` (show/steps.h) marks: the new one,
// outlined, and those its rotation moved, with a double border.
template <class Record>
struct DotStepMarks {
  const Record* added = nullptr;
  const Record* moved[3] = {};
};

namespace dot {

template <class Record>
char* putStepMarks(char* at, const Record* node, const DotStepMarks<Record>& step) {
  const bool moved = node == step.moved[0] || node == step.moved[1] || node == step.moved[2];
  if (node == step.added) at = put(at, " color=red penwidth=3");
  if (moved) at = node == step.added ? put(at, " peripheries=2") : put(at, " color=blue peripheries=2");
  return at;
}

// What writing a tree found: the root's number (kNone for an empty tree), how
// many records it has and how high it is.
struct Written {
  std::uint32_t root = kNone;
  std::uint32_t records = 0;
  std::uint32_t height = 0;
};

// writeDotTree, given the tree's height where the caller's walk found it
// already (kNone where not).
template <class Record>
Written writeTree(Output& out, const Record* root, const DotTree& tree,
                  std::type_identity_t<const DotStepMarks<Record>*> marks, std::uint32_t knownHeight) {
  using Step = dot::Step<Record>;
  const char name = tree.name;
  const char line = static_cast<char>(name - 'a' + 'A');
  const bool byHeight = tree.marks == DotMarks::LastLevel || tree.levels;
  const std::uint32_t lastLevel = !byHeight ? 0 : knownHeight != kNone ? knownHeight : height(root);
  Text text(out);

  // The records and their left links; then the lines, which need defaults of
  // their own; then the right links. So every record's edges are made left,
  // line, right, the order that ordering=out keeps.
  Written written;
  walk(root, [&](const Step& step, std::uint32_t number) {
    if (step.level == 1) written.root = number;
    written.records = number + 1;
    if (step.level > written.height) written.height = step.level;
    char* at = put(putNode(text.line(), name, number), "[label=");
    at = putLabel(at, *step.node, tree.order, tree.levels ? lastLevel - step.level + 1 : 0);
    if (marked(*step.node, step.level, tree.marks, lastLevel)) at = put(at, " style=filled");
    if (marks != nullptr) at = putStepMarks(at, step.node, *marks);
    at = put(at, "]\n");
    if (step.leftChild != kNone) {
      at = putEdge(at, name, number, name, step.leftChild);
      *at++ = '\n';
    }
    text.done(at);
  });
  text.flush();

  writeText(out, "{\nedge[style=invis weight=");
  writeNumber(out, lineWeight(written.records));
  writeText(out, "]\nnode[shape=point style=invis]\n");
  // A line reaches down the outer edges of both subtrees: the right edge of
  // the left one ends in the record just before in in-order, the left edge of
  // the right one in the record just after, so their lengths are differences
  // of levels, and each line is written once the record after its own is seen.
  struct Pending {
    std::uint32_t number;
    std::uint32_t level;
    std::uint32_t depth;  // the longer outer edge seen so far
    bool right;           // whose right subtree's left edge ends in the next record
    bool lined;           // with a child, so with a line
  };
  Pending pending{kNone, 0, 0, false, false};
  const auto writeLine = [&](const Pending& record) {
    char* at = putEdge(text.line(), name, record.number, line, record.number);
    if (record.depth > 1) {
      at = formatNumber(put(at, "[minlen="), record.depth);
      *at++ = ']';
    }
    *at++ = '\n';
    text.done(at);
  };
  walk(root, [&](const Step& step, std::uint32_t number) {
    if (pending.right && step.level - pending.level > pending.depth) pending.depth = step.level - pending.level;
    if (pending.lined) writeLine(pending);
    const Record& node = *step.node;
    const std::uint32_t left = node.left != nullptr ? pending.level - step.level : 0;
    pending = {number, step.level, left, node.right != nullptr, node.left != nullptr || node.right != nullptr};
  });
  if (pending.lined) writeLine(pending);
  text.flush();
  writeText(out, "}\n");

  walk(root, [&](const Step& step, std::uint32_t number) {
    if (step.parent == kNone) return;
    char* at = putEdge(text.line(), name, step.parent, name, number);
    *at++ = '\n';
    text.done(at);
  });
  text.flush();
  return written;
}

}  // namespace dot

// Every record of the tree at `root` as a node, its links as edges; the
// records of `step`, where there are any, marked. Returns the root's number,
// or dot::kNone for an empty tree.
template <class Record>
std::uint32_t writeDotTree(Output& out, const Record* root, const DotTree& tree,
                           const DotStepMarks<Record>* marks = nullptr) {
  return dot::writeTree(out, root, tree, marks, dot::kNone).root;
}

namespace dot {

// writeDotGraphLabelled, the tree's height given where known.
template <class Record>
void writeGraph(Output& out, std::string_view program, const Record* root, const DotTree& tree, std::string_view label,
                std::type_identity_t<const DotStepMarks<Record>*> marks, std::uint32_t knownHeight) {
  beginDot(out, program, label);
  const std::uint32_t rootNumber = writeTree(out, root, tree, marks, knownHeight).root;
  const std::string title = root == nullptr ? std::string("no values") : legend<Record>(tree);
  if (!title.empty()) writeDotTitle(out, tree.name, title, rootNumber);
  endDot(out);
}

}  // namespace dot

// The graph of one tree, under the title its records' numbers need
// (dot::legend), a label of the caller's and the records of `marks` marked:
// a step's picture (show/steps.h).
template <class Record>
void writeDotGraphLabelled(Output& out, std::string_view program, const Record* root, const DotTree& tree,
                           std::string_view label, const DotStepMarks<Record>* marks = nullptr) {
  dot::writeGraph(out, program, root, tree, label, marks, dot::kNone);
}

// The same graph; when `sumTitle` names the records filled in ("sum of the
// leaves"), labelled with it and their sum. The walk that sums them finds the
// height too, which the tree then needs no walk of its own for.
template <class Record>
void writeDotGraph(Output& out, std::string_view program, const Record* root, const DotTree& tree,
                   std::string_view sumTitle = {}) {
  if (sumTitle.empty()) {
    dot::writeGraph(out, program, root, tree, {}, nullptr, dot::kNone);
    return;
  }
  const dot::Survey found = dot::survey(root, tree.marks);
  const std::string label = std::string(sumTitle) + ": " + std::to_string(found.sum);
  dot::writeGraph(out, program, root, tree, label, nullptr, found.height);
}

// The graph of a rewrite: the tree at `root` before `rewrite()` changes its
// values and after, side by side under their titles with a fence between
// them, and labelled `rewritten`, what became of every value. dot does not
// keep the order of children inside a cluster, not even of a root alone in
// one, so neither the trees nor their titles are clusters. The fence is as
// deep and as heavy as the walk of the second tree found it.
template <class Record, class Rewrite>
void writeDotRewrite(Output& out, std::string_view program, const Record* root, const KeyOrder& order,
                     std::string_view rewritten, Rewrite&& rewrite) {
  beginDot(out, program, rewritten);
  const std::string_view empty = root == nullptr ? "\nno values" : "";
  const dot::Written before = dot::writeTree(out, root, DotTree{'a', order}, nullptr, dot::kNone);
  writeDotTitle(out, 'a', std::string("before").append(empty), before.root);
  rewrite();
  const dot::Written after = dot::writeTree(out, root, DotTree{'b', order}, nullptr, dot::kNone);
  writeDotTitle(out, 'b', std::string("after").append(empty), after.root);
  writeDotFence(out, after.height, dot::lineWeight(2 * after.records));
  endDot(out);
}

// The same for a tree held by its in-order with its shape (tree/search_tree.h):
// records are made for the graph alone, and `rewrite(tree)` changes the
// values they are given again.
template <class Rewrite>
void writeDotRewrite(Output& out, std::string_view program, InOrderTree& tree, const KeyOrder& order,
                     std::string_view rewritten, Rewrite&& rewrite) {
  Arena arena;
  const InOrderRecords records = recordsOf(arena, tree);
  writeDotRewrite(out, program, static_cast<const Node*>(records.root), order, rewritten, [&] {
    rewrite(tree);
    copyValues(tree, records);
  });
}

}  // namespace tree
