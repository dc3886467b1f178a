// The sideways drawing of a tree: the root at the margin, the right subtree
// above it and the left subtree below, each level one indentation unit further
// in, and every empty link shown as "~" on a line of its own.
//
// Works on any record with `val`, `left` and `right`. The walk keeps its path
// in an explicit stack, so a tree as high as the number of its records is
// drawn without deep recursion.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "toolkit/fast/prefetch.h"
#include "toolkit/run/output.h"
#include "toolkit/tree/walk.h"

namespace tree {

enum class IndentUnit : std::uint8_t { Tab, FourSpaces };
// Whether the value printed for a record ends its line; "key" is the drawing's
// own word for that value, not the order's key.
enum class KeyEnd : std::uint8_t { KeyNewline, KeyNoNewline };

struct DrawStyle {
  IndentUnit indent;
  KeyEnd keyEnd;
};

// The indentation of `count` levels; 0 or less writes nothing.
//
// An indentation as short as a balanced tree's is copied in whole blocks of
// fill into room reserved for the longest such, which costs less than filling
// it byte by byte; a plain tree's may be longer than the output buffer, and is
// filled in parts.
inline void razmak(Output& out, std::int64_t count, IndentUnit unit) {
  if (count <= 0) return;
  constexpr std::size_t kBlock = 32;
  constexpr std::size_t kShort = 4 * kBlock;
  static constexpr char kTabs[kBlock + 1] = "\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t";
  static constexpr char kSpaces[kBlock + 1] = "                                ";
  const auto bytes = static_cast<std::size_t>(count) * (unit == IndentUnit::Tab ? 1 : 4);
  if (bytes <= kShort) {
    char* const place = reserve(out, kShort);
    const char* const fill = unit == IndentUnit::Tab ? kTabs : kSpaces;
    for (std::size_t at = 0; at < bytes; at += kBlock) std::memcpy(place + at, fill, kBlock);
    out.used += bytes;
    return;
  }
  writeFill(out, unit == IndentUnit::Tab ? '\t' : ' ', bytes);
}

// The line of an empty link at `level`.
inline void drawEmptyLink(Output& out, std::int64_t level, DrawStyle style) {
  razmak(out, level, style.indent);
  writeBytes(out, "~\n", 2);
}

// The line of a record's value at `level`, ended as the style says.
inline void drawKey(Output& out, std::int32_t value, std::int64_t level, DrawStyle style) {
  razmak(out, level, style.indent);
  writeInt(out, value);
  if (style.keyEnd == KeyEnd::KeyNewline) writeChar(out, '\n');
}

// Draws the subtree at `node`, whose level is `depth`, in reverse in-order
// (right, node, left), with a "~" line for each empty link.
template <class Record>
void vizuelniPrikaz(Output& out, const Record* node, std::int32_t depth, DrawStyle style) {
  struct Pending {
    const Record* node;
    std::int64_t depth;
  };
  std::vector<Pending> path;  // records whose key is still to be written, deepest last
  std::int64_t level = depth;
  for (;;) {
    // Down the right links to the first empty one, which is drawn next.
    // A left child is drawn only after its parent's right subtree: time enough
    // for its record to arrive from memory.
    for (; node != nullptr; node = node->right, ++level) {
      prefetch(node->left);
      path.push_back({node, level});
    }
    drawEmptyLink(out, level, style);
    if (path.empty()) return;
    const Pending next = path.back();
    path.pop_back();
    drawKey(out, next.node->val, next.depth, style);
    node = next.node->left;
    level = next.depth + 1;
  }
}

namespace detail {

// The lines drawByFactors writes for one record at `depth`: the "~" of its
// empty right link, its key, the "~" of its empty left link. Each is composed
// whole in reserved room and kept or dropped by how far the end moves, so
// that a record's shape, a leaf or not at random, costs no mispredicted
// branch; an indentation is one copy of a fill as long as the deepest such
// tree needs, the excess overwritten by what follows or left past the end.
template <IndentUnit unit, KeyEnd keyEnd, class Record>
void drawWithEmptyLinks(Output& out, const Record& node, std::int32_t depth) {
  constexpr std::size_t kUnit = unit == IndentUnit::Tab ? 1 : 4;
  constexpr std::size_t kFill = 32 * kUnit;
  static constexpr char kTabs[] = "\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t";
  static constexpr char kSpaces[] =
      "                                                                "
      "                                                                ";
  static_assert(sizeof(kTabs) == 32 + 1 && sizeof(kSpaces) == 128 + 1);
  const auto indent = static_cast<std::size_t>(depth) * kUnit;
  const DrawStyle style{unit, keyEnd};
  if (indent + kUnit > kFill) {  // deeper than any balanced tree in memory with tabs
    if (node.right == nullptr) drawEmptyLink(out, depth + 1, style);
    drawKey(out, node.val, depth, style);
    if (node.left == nullptr) drawEmptyLink(out, depth + 1, style);
    return;
  }
  const char* const fill = unit == IndentUnit::Tab ? kTabs : kSpaces;
  const std::size_t link = indent + kUnit + 2;  // an empty link's line: its indentation, "~" and the newline
  char* place = reserve(out, 3 * kFill + kLongestInt + 5);
  std::memcpy(place, fill, kFill);
  place[link - 2] = '~';
  place[link - 1] = '\n';
  place += link & -std::size_t{node.right == nullptr};
  std::memcpy(place, fill, kFill);
  place = formatInt(place + indent, node.val);
  if constexpr (keyEnd == KeyEnd::KeyNewline) *place++ = '\n';
  std::memcpy(place, fill, kFill);
  place[link - 2] = '~';
  place[link - 1] = '\n';
  place += link & -std::size_t{node.left == nullptr};
  out.used = static_cast<std::size_t>(place - out.buffer.get());
}

template <IndentUnit unit, KeyEnd keyEnd, class Record>
void drawInLanes(Output& out, const Record* root, std::int32_t height) {
  walkByFactors<WalkOrder::ReverseInOrder>(root, height, [&out](const Record& node, std::int32_t depth) {
    drawWithEmptyLinks<unit, keyEnd>(out, node, depth);
  });
}

}  // namespace detail

// The same drawing of a whole tree whose balance factors are exact, `height`
// levels high (its depth by the factors), with its root at the margin: walked
// in lanes (tree/walk.h), which wait on many records at once, where the walk
// above waits on one link after another. An empty link is drawn beside the
// record it belongs to: a missing right child just before the record, a
// missing left child just after it.
template <class Record>
void drawByFactors(Output& out, const Record* root, std::int32_t height, DrawStyle style) {
  if (root == nullptr) {
    drawEmptyLink(out, 0, style);
    return;
  }
  const bool tab = style.indent == IndentUnit::Tab;
  if (style.keyEnd == KeyEnd::KeyNewline) {
    if (tab)
      detail::drawInLanes<IndentUnit::Tab, KeyEnd::KeyNewline>(out, root, height);
    else
      detail::drawInLanes<IndentUnit::FourSpaces, KeyEnd::KeyNewline>(out, root, height);
  } else if (tab) {
    detail::drawInLanes<IndentUnit::Tab, KeyEnd::KeyNoNewline>(out, root, height);
  } else {
    detail::drawInLanes<IndentUnit::FourSpaces, KeyEnd::KeyNoNewline>(out, root, height);
  }
}

}  // namespace tree
