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
// records is written under a small stack. The text is about 60 bytes a node.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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
// it is a right child, or kNone.
template <class Record>
struct Step {
  const Record* node;
  std::uint32_t level;
  std::uint32_t leftChild;
  std::uint32_t parent;
};

inline constexpr std::uint32_t kNone = UINT32_MAX;

// Calls visit(step, number) for every record in in-order, numbering them from 0.
template <class Record, class Visit>
void walk(const Record* root, Visit&& visit) {
  std::vector<Step<Record>> path;  // records whose left subtree is being walked
  const Record* node = root;
  std::uint32_t level = 1;
  std::uint32_t parent = kNone;  // the number of the record whose right child `node` is
  std::uint32_t next = 0;
  for (;;) {
    for (; node != nullptr; node = node->left, ++level) {
      path.push_back({node, level, kNone, parent});
      parent = kNone;
    }
    if (path.empty()) return;
    const Step<Record> step = path.back();
    path.pop_back();
    const std::uint32_t number = next++;
    visit(step, number);
    if (!path.empty() && path.back().node->left == step.node) path.back().leftChild = number;
    node = step.node->right;
    level = step.level + 1;
    parent = number;
  }
}

// The records along one side from `node` down, `node` included.
template <class Record>
std::uint32_t edgeLength(const Record* node, bool rightSide) {
  std::uint32_t length = 0;
  for (; node != nullptr; node = rightSide ? node->right : node->left) ++length;
  return length;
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

template <class Record>
std::uint32_t recordCount(const Record* root) {
  std::uint32_t records = 0;
  walk(root, [&records](const Step<Record>&, std::uint32_t) { ++records; });
  return records;
}

inline void writeNumber(Output& out, std::uint32_t number) {
  char digits[10];
  std::size_t count = 0;
  do {
    digits[count++] = static_cast<char>('0' + number % 10);
    number /= 10;
  } while (number != 0);
  while (count > 0) writeChar(out, digits[--count]);
}

inline void writeNode(Output& out, char name, std::uint32_t number) {
  writeChar(out, name);
  writeNumber(out, number);
}

inline void writeEdge(Output& out, char name, std::uint32_t from, char toName, std::uint32_t to) {
  writeNode(out, name, from);
  writeBytes(out, "->", 2);
  writeNode(out, toName, to);
}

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
void writeLabel(Output& out, const Record& record, const KeyOrder& order, std::uint32_t level) {
  writeChar(out, '"');
  writeInt(out, record.val);
  if (order.keyRule.kind == KeyKind::DigitSum) {
    writeText(out, " \u00b7 ");
    writeInt(out, keyShown(record, order));
  }
  if constexpr (requires { record.bal; }) {
    writeText(out, "\\nbal=");
    if (record.bal > 0) writeChar(out, '+');
    writeInt(out, record.bal);
  } else if constexpr (requires { record.h; }) {
    writeText(out, "\\nh=");
    writeInt(out, record.h);
  }
  if (level != 0) {
    writeText(out, "\\nlevel ");
    writeNumber(out, level);
  }
  writeChar(out, '"');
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

}  // namespace dot

// The sum, wrapped at 32 bits, of the records that `marks` fills in.
template <class Record>
std::int32_t markedSum(const Record* root, DotMarks marks) {
  const std::uint32_t lastLevel = marks == DotMarks::LastLevel ? dot::height(root) : 0;
  std::int32_t sum = 0;
  dot::walk(root, [&](const dot::Step<Record>& step, std::uint32_t) {
    if (dot::marked(*step.node, step.level, marks, lastLevel)) sum = wrappingAdd(sum, step.node->val);
  });
  return sum;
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

// Every record of the tree at `root` as a node, its links as edges. Returns
// the root's number, or dot::kNone for an empty tree.
template <class Record>
std::uint32_t writeDotTree(Output& out, const Record* root, const DotTree& tree) {
  using Step = dot::Step<Record>;
  const char line = static_cast<char>(tree.name - 'a' + 'A');
  const bool byHeight = tree.marks == DotMarks::LastLevel || tree.levels;
  const std::uint32_t lastLevel = byHeight ? dot::height(root) : 0;

  // The records and their left links; then the lines, which need defaults of
  // their own; then the right links. So every record's edges are made left,
  // line, right, the order that ordering=out keeps.
  std::uint32_t rootNumber = dot::kNone;
  std::uint32_t records = 0;
  dot::walk(root, [&](const Step& step, std::uint32_t number) {
    ++records;
    if (step.level == 1) rootNumber = number;
    dot::writeNode(out, tree.name, number);
    writeText(out, "[label=");
    dot::writeLabel(out, *step.node, tree.order, tree.levels ? lastLevel - step.level + 1 : 0);
    if (dot::marked(*step.node, step.level, tree.marks, lastLevel)) writeText(out, " style=filled");
    writeBytes(out, "]\n", 2);
    if (step.leftChild != dot::kNone) {
      dot::writeEdge(out, tree.name, number, tree.name, step.leftChild);
      writeChar(out, '\n');
    }
  });
  writeText(out, "{\nedge[style=invis weight=");
  dot::writeNumber(out, dot::lineWeight(records));
  writeText(out, "]\nnode[shape=point style=invis]\n");
  dot::walk(root, [&](const Step& step, std::uint32_t number) {
    const Record& node = *step.node;
    if (node.left == nullptr && node.right == nullptr) return;
    dot::writeEdge(out, tree.name, number, line, number);
    const std::uint32_t left = dot::edgeLength(node.left, true);
    const std::uint32_t right = dot::edgeLength(node.right, false);
    const std::uint32_t depth = left > right ? left : right;
    if (depth > 1) {
      writeText(out, "[minlen=");
      dot::writeNumber(out, depth);
      writeChar(out, ']');
    }
    writeChar(out, '\n');
  });
  writeText(out, "}\n");
  dot::walk(root, [&](const Step& step, std::uint32_t number) {
    if (step.parent == dot::kNone) return;
    dot::writeEdge(out, tree.name, step.parent, tree.name, number);
    writeChar(out, '\n');
  });
  return rootNumber;
}

// The graph of one tree, under the title its records' numbers need
// (dot::legend). When `sumTitle` names the records filled in ("sum of the
// leaves"), the graph is labelled with it and their sum.
template <class Record>
void writeDotGraph(Output& out, std::string_view program, const Record* root, const DotTree& tree,
                   std::string_view sumTitle = {}) {
  std::string label;
  if (!sumTitle.empty()) label = std::string(sumTitle) + ": " + std::to_string(markedSum(root, tree.marks));
  beginDot(out, program, label);
  const std::uint32_t rootNumber = writeDotTree(out, root, tree);
  const std::string title = root == nullptr ? std::string("no values") : dot::legend<Record>(tree);
  if (!title.empty()) writeDotTitle(out, tree.name, title, rootNumber);
  endDot(out);
}

// The graph of a rewrite: the tree at `root` before `rewrite()` changes its
// values and after, side by side under their titles with a fence between
// them, and labelled `rewritten`, what became of every value. dot does not
// keep the order of children inside a cluster, not even of a root alone in
// one, so neither the trees nor their titles are clusters.
template <class Record, class Rewrite>
void writeDotRewrite(Output& out, std::string_view program, const Record* root, const KeyOrder& order,
                     std::string_view rewritten, Rewrite&& rewrite) {
  beginDot(out, program, rewritten);
  const std::string_view empty = root == nullptr ? "\nno values" : "";
  writeDotTitle(out, 'a', std::string("before").append(empty), writeDotTree(out, root, DotTree{'a', order}));
  rewrite();
  writeDotTitle(out, 'b', std::string("after").append(empty), writeDotTree(out, root, DotTree{'b', order}));
  writeDotFence(out, dot::height(root), dot::lineWeight(2 * dot::recordCount(root)));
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
