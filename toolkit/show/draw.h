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
#include <vector>

#include "toolkit/fast/prefetch.h"
#include "toolkit/run/output.h"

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
inline void razmak(Output& out, std::int64_t count, IndentUnit unit) {
  if (count <= 0) return;
  const auto levels = static_cast<std::size_t>(count);
  if (unit == IndentUnit::Tab)
    writeFill(out, '\t', levels);
  else
    writeFill(out, ' ', 4 * levels);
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
    razmak(out, level, style.indent);
    writeBytes(out, "~\n", 2);
    if (path.empty()) return;
    const Pending next = path.back();
    path.pop_back();
    razmak(out, next.depth, style.indent);
    writeInt(out, next.node->val);
    if (style.keyEnd == KeyEnd::KeyNewline) writeChar(out, '\n');
    node = next.node->left;
    level = next.depth + 1;
  }
}

}  // namespace tree
