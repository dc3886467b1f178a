// The graph each program writes with --dot for a complete list, drawn from the
// trees of the plain insertions, one value at a time: the balance-factor
// `dodaj` (avl/balance.h), `ubaci` (avl/height.h) or the plain search-tree
// `dodaj` (tree/node.h), as the program's record says it builds, by the
// record's order. A program that places its values by its own rule, or
// rewrites them, takes the placement and the rewrite from its row in
// reference_rewrite.h. The graph is written by the toolkit's own writer from
// the record (show/program_graph.h), and names every record with its value,
// its factor or height and its links, so a program whose faster way built any
// other tree writes another graph.
//
// Header-only, so that the fuzz targets use it without the test libraries.
// The rewrites recurse as deep as the tree is high.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/records.h"
#include "tests/support/reference.h"
#include "tests/support/reference_rewrite.h"
#include "toolkit/avl/balance.h"
#include "toolkit/avl/height.h"
#include "toolkit/run/output.h"
#include "toolkit/run/program.h"
#include "toolkit/show/program_graph.h"
#include "toolkit/tree/arena.h"
#include "toolkit/tree/node.h"

namespace treetest::plain {

// What `write(out)` writes as `program`'s graph.
template <class Write>
std::string written(const tree::Program& program, Write&& write) {
  tree::Output out = tree::outputToString();
  out.dot = &program;
  write(out);
  tree::flush(out);
  return std::move(out.collected);
}

// Gives the records of `to` the values of the same records of `from`, a tree of the same shape.
inline void copyValues(const reference::Tree* from, tree::Node* to) {
  if (from == nullptr) return;
  to->val = from->val;
  copyValues(from->left.get(), to->left);
  copyValues(from->right.get(), to->right);
}

// The reference's tree in records of the arena.
inline tree::Node* nodeCopy(tree::Arena& arena, const reference::Tree* node) {
  if (node == nullptr) return nullptr;
  tree::Node* copy = tree::noviCvor(arena, node->val);
  copy->left = nodeCopy(arena, node->left.get());
  copy->right = nodeCopy(arena, node->right.get());
  return copy;
}

// Why this header cannot draw `program`'s graph: the reference the record
// calls for and nobody wrote. Empty where it can.
inline std::string missingReference(const tree::Program& program) {
  const std::string name(program.name);
  const reference::Rendering* row = reference::renderingOf(program.name);
  const bool ownRule = program.builds == tree::Builds::OwnRule;
  if (program.rewrites && program.builds != tree::Builds::SearchTree && !ownRule)
    return name + " rewrites a tree that tests/support/plain_graphs.h does not rewrite";
  if ((program.rewrites && (row == nullptr || row->rewrite == nullptr)) ||
      (ownRule && (row == nullptr || row->place == nullptr)))
    return name + " needs a row in kRewriteRenderings (tests/support/reference_rewrite.h) with its " +
           (ownRule ? "placement" : "rewrite");
  return "";
}

// A tree of Node records as `program`'s graph: before and after the row's
// rewrite where the program rewrites, alone otherwise.
inline std::string nodeGraph(const tree::Program& program, tree::Node* root) {
  return written(program, [&](tree::Output& out) {
    if (!program.rewrites) {
      tree::writeGraph(out, root);
      return;
    }
    tree::writeGraph(out, root, [&] {
      std::unique_ptr<reference::Tree> copy = plainCopy(root);
      reference::renderingOf(program.name)->rewrite(copy);
      copyValues(copy.get(), root);
      reference::release(std::move(copy));
    });
  });
}

// `program`'s graph for the complete list `values`; where missingReference
// says why not, an empty string.
inline std::string graphOf(const tree::Program& program, const std::vector<std::int32_t>& values) {
  if (!missingReference(program).empty()) return "";
  tree::Arena arena;
  switch (program.builds) {
    case tree::Builds::Nothing:
      return written(program, [](tree::Output& out) { tree::writeGraph(out); });
    case tree::Builds::BalanceAvl: {
      tree::BalanceNode* root = nullptr;
      for (const std::int32_t v : values) tree::dodaj(arena, root, v, program.order);
      return written(program, [&](tree::Output& out) { tree::writeGraph(out, root); });
    }
    case tree::Builds::HeightAvl: {
      tree::HeightNode* root = nullptr;
      for (const std::int32_t v : values) root = tree::ubaci(arena, root, v, program.order);
      return written(program, [&](tree::Output& out) { tree::writeGraph(out, root); });
    }
    case tree::Builds::SearchTree: {
      tree::Node* root = nullptr;
      for (const std::int32_t v : values) tree::dodaj(arena, &root, v, program.order);
      return nodeGraph(program, root);
    }
    case tree::Builds::OwnRule: {
      std::unique_ptr<reference::Tree> placed = reference::renderingOf(program.name)->place(values);
      tree::Node* root = nodeCopy(arena, placed.get());
      reference::release(std::move(placed));
      return nodeGraph(program, root);
    }
  }
  return "";
}

}  // namespace treetest::plain
