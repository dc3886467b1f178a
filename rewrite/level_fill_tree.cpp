// level-fill-tree: reads a counted list and places each value by position, in
// the first free child link, left before right, printing where each record
// went; then prints a closing word and the tree in order, all on one line with
// no line end.
#include <cstdint>
#include <string_view>

#include "toolkit/run/input.h"
#include "toolkit/run/program.h"
#include "toolkit/show/listing.h"
#include "toolkit/show/program_graph.h"
#include "toolkit/tree/node.h"

namespace {

using namespace tree;

// A value that reaches a record with both children goes on to the left child,
// so the tree is a chain of left children whose right children stay leaves.
// The only record with a free link is the one at the bottom of the chain, or
// its parent while that still lacks its right child: `open` keeps it, so a
// value is placed without walking the chain.
struct FillTree {
  Node* root = nullptr;
  Node* open = nullptr;  // where the next value goes; null while the tree is empty
};

// Places `v` and returns the words that say where it went.
std::string_view dodajCvor(Arena& arena, FillTree& fill, std::int32_t v) {
  if (fill.open == nullptr) {
    fill.root = fill.open = noviCvor(arena, v);
    return "napravio ROOT";
  }
  if (fill.open->left == nullptr) {
    fill.open->left = noviCvor(arena, v);
    return "napravio levi ";
  }
  fill.open->right = noviCvor(arena, v);
  fill.open = fill.open->left;
  return "napravio desni";
}

void printInorder(Output& out, Node* root) { listInOrder(out, root, " "); }

int run(Input& in, Output& out) {
  Arena arena;
  FillTree fill;
  // Each value is placed as it is read; the records keep it, so no copy of
  // the list is held.
  readCounted(in, [&](std::int32_t value) {
    const std::string_view placed = dodajCvor(arena, fill, value);
    if (!out.dot) writeText(out, placed);
  });
  if (out.dot) {
    writeGraph(out, fill.root);
    return 0;
  }
  writeText(out, "napravio");
  printInorder(out, fill.root);
  return 0;
}

}  // namespace

namespace programs {
extern const tree::Program TREE_PROGRAM_RECORD{
    .name = "level-fill-tree",
    .run = run,
    .form = tree::ListForm::Counted,
    .example = "5 10 20 30 40 50",
    .prints =
        "Places each value in the first free child link, printing where it went, then prints the tree "
        "in order on the same line.",
    .builds = tree::Builds::OwnRule,
    .writesWhileReading = true,
};
}
