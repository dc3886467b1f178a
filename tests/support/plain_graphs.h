// The graph each program writes with --dot for a complete list, drawn from the
// trees of the plain insertions: `dodaj` (avl/balance.h) and `ubaci`
// (avl/height.h) one value at a time for the AVL programs, the plain
// search-tree `dodaj` (tree/node.h) for the rewrite programs, whose rewritten
// values come from the recursive renderings of reference_rewrite.h. A graph
// names every record with its value, its factor or height and its links, so a
// program whose faster way built any other tree writes another graph.
//
// Header-only, so that the fuzz targets use it without the test libraries.
// The renderings recurse as deep as the tree is high.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/support/records.h"
#include "tests/support/reference.h"
#include "tests/support/reference_rewrite.h"
#include "toolkit/avl/balance.h"
#include "toolkit/avl/height.h"
#include "toolkit/run/output.h"
#include "toolkit/show/dot.h"
#include "toolkit/tree/arena.h"
#include "toolkit/tree/node.h"
#include "toolkit/tree/order.h"

namespace treetest::plain {

using tree::DigitSumRule;
using tree::Direction;
using tree::DotMarks;
using tree::KeyOrder;
using tree::TieSide;

// What `write(out)` writes.
template <class Write>
std::string written(Write&& write) {
  tree::Output out = tree::outputToString();
  write(out);
  tree::flush(out);
  return std::move(out.collected);
}

// A balance-factor AVL program's graph: each value by `dodaj`.
inline std::string balanceGraph(std::string_view program, const std::vector<std::int32_t>& values,
                                const KeyOrder& order, DotMarks marks, std::string_view sumTitle, bool levels = false) {
  tree::Arena arena;
  tree::BalanceNode* root = nullptr;
  for (const std::int32_t v : values) tree::dodaj(arena, root, v, order);
  return written([&](tree::Output& out) {
    tree::writeDotGraph(out, program, root, {'a', order, marks, levels}, sumTitle);
  });
}

// A height-tracked AVL program's graph: each value by `ubaci`.
inline std::string heightGraph(std::string_view program, const std::vector<std::int32_t>& values, const KeyOrder& order,
                               DotMarks marks, std::string_view sumTitle) {
  tree::Arena arena;
  tree::HeightNode* root = nullptr;
  for (const std::int32_t v : values) root = tree::ubaci(arena, root, v, order);
  return written([&](tree::Output& out) { tree::writeDotGraph(out, program, root, {'a', order, marks}, sumTitle); });
}

// Gives the records of `to` the values of the same records of `from`, a tree of the same shape.
inline void copyValues(const reference::Tree* from, tree::Node* to) {
  if (from == nullptr) return;
  to->val = from->val;
  copyValues(from->left.get(), to->left);
  copyValues(from->right.get(), to->right);
}

// A rewrite program's graph: the tree of the plain search-tree `dodaj`, before
// and after `rewrite` changes the values of a copy of it.
template <class Rewrite>
std::string rewriteGraph(std::string_view program, const std::vector<std::int32_t>& values, const KeyOrder& order,
                         std::string_view rewritten, Rewrite&& rewrite) {
  tree::Arena arena;
  tree::Node* root = nullptr;
  for (const std::int32_t v : values) tree::dodaj(arena, &root, v, order);
  return written([&](tree::Output& out) {
    tree::writeDotRewrite(out, program, static_cast<const tree::Node*>(root), order, rewritten, [&] {
      std::unique_ptr<reference::Tree> copy = plainCopy(root);
      rewrite(copy);
      copyValues(copy.get(), root);
      reference::release(std::move(copy));
    });
  });
}

inline constexpr KeyOrder kByValue{tree::Value, Direction::Ascending, TieSide::TieRight};
inline constexpr std::string_view kPrefixSums = "each value replaced by the sum of the values before it in order";

inline void prefixSums(std::unique_ptr<reference::Tree>& root) {
  std::uint32_t sum = 0;
  reference::prefixSums(root.get(), sum);
}

// The programs, each with the order, the records filled in and the title its
// own file gives.

inline std::string digitAvlLastlevel(const std::vector<std::int32_t>& values) {
  return balanceGraph("digit-avl-lastlevel", values,
                      {tree::digitSum(DigitSumRule::StopAtZeroDigit), Direction::Ascending, TieSide::TieRight},
                      DotMarks::LastLevel, "sum of the last level");
}

inline std::string digitAvlDrawn(const std::vector<std::int32_t>& values) {
  return heightGraph("digit-avl-drawn", values,
                     {tree::digitSum(DigitSumRule::Signed), Direction::Ascending, TieSide::TieRight},
                     DotMarks::LastLevel, "sum of the last level");
}

inline std::string valueAvlTraced(const std::vector<std::int32_t>& values) {
  return balanceGraph("value-avl-traced", values, {tree::Value, Direction::Ascending, TieSide::TieLeft},
                      DotMarks::LastLevel, "sum of the last level", true);
}

inline std::string valueAvlDeepest(const std::vector<std::int32_t>& values) {
  return heightGraph("value-avl-deepest", values, {tree::Value, Direction::Ascending, TieSide::TieReject},
                     DotMarks::LastLevel, "sum of the deepest leaves");
}

inline std::string digitAvlLeaves(const std::vector<std::int32_t>& values) {
  return balanceGraph("digit-avl-leaves", values,
                      {tree::digitSum(DigitSumRule::PositiveOnly), Direction::Ascending, TieSide::TieLeft},
                      DotMarks::Leaves, "sum of the leaves");
}

inline std::string digitAvlStages(const std::vector<std::int32_t>& values) {
  return heightGraph("digit-avl-stages", values,
                     {tree::digitSum(DigitSumRule::PositiveOnly), Direction::Ascending, TieSide::TieRight},
                     DotMarks::Leaves, "sum of the leaves");
}

inline std::string avlStub(const std::vector<std::int32_t>& /*values*/) {
  return written([](tree::Output& out) {
    tree::beginDot(out, "avl-stub", "avl-stub builds no tree:\nit reads the list and prints 0");
    tree::endDot(out);
  });
}

inline std::string bstPrefixDrawn(const std::vector<std::int32_t>& values) {
  return rewriteGraph("bst-prefix-drawn", values, kByValue, kPrefixSums, prefixSums);
}

inline std::string bstPrefixListed(const std::vector<std::int32_t>& values) {
  return rewriteGraph("bst-prefix-listed", values, kByValue, kPrefixSums, prefixSums);
}

inline std::string bstPrefixPreorder(const std::vector<std::int32_t>& values) {
  return rewriteGraph("bst-prefix-preorder", values, kByValue, kPrefixSums, prefixSums);
}

inline std::string bstSmallerSums(const std::vector<std::int32_t>& values) {
  return rewriteGraph("bst-smaller-sums", values, kByValue,
                      "each value replaced by the sum of the values before it in order,\nless the value once for each "
                      "node before it, outside its left subtree,\nwhose new value equals it",
                      [](std::unique_ptr<reference::Tree>& root) { reference::transform(&root, 0, root.get()); });
}

inline std::string bstOffsetSums(const std::vector<std::int32_t>& values) {
  return rewriteGraph("bst-offset-sums", values, kByValue,
                      "each value replaced by the sum of the values before it in order,\nless each ancestor whose "
                      "right child holds the same value\nand in whose right subtree it lies",
                      [](std::unique_ptr<reference::Tree>& root) {
                        if (root) reference::solve(root.get(), 0);
                      });
}

inline std::string bstShiftDrawn(const std::vector<std::int32_t>& values) {
  return rewriteGraph("bst-shift-drawn", values, {tree::Value, Direction::Descending, TieSide::TieRight},
                      "each value replaced by the one before it in order, the greatest first;\nthe first by 0",
                      [](std::unique_ptr<reference::Tree>& root) {
                        std::int32_t carried = 0;
                        reference::zameni(root.get(), carried);
                      });
}

// The reference's tree in records of the arena.
inline tree::Node* nodeCopy(tree::Arena& arena, const reference::Tree* node) {
  if (node == nullptr) return nullptr;
  tree::Node* copy = tree::noviCvor(arena, node->val);
  copy->left = nodeCopy(arena, node->left.get());
  copy->right = nodeCopy(arena, node->right.get());
  return copy;
}

// Placed by position, with no order: reference_rewrite.h's dodajCvor.
inline std::string levelFillTree(const std::vector<std::int32_t>& values) {
  std::unique_ptr<reference::Tree> root;
  std::string placed;
  for (const std::int32_t v : values) reference::dodajCvor(root, v, placed);
  tree::Arena arena;
  const tree::Node* nodes = nodeCopy(arena, root.get());
  reference::release(std::move(root));
  return written([&](tree::Output& out) { tree::writeDotGraph(out, "level-fill-tree", nodes, {'a', KeyOrder{}}); });
}

// Each program with the rendering of its graph.
using Render = std::string (*)(const std::vector<std::int32_t>& values);
struct Graph {
  std::string_view program;
  Render render;
};

inline constexpr Graph kGraphs[] = {
    {"digit-avl-lastlevel", digitAvlLastlevel},
    {"digit-avl-drawn", digitAvlDrawn},
    {"value-avl-traced", valueAvlTraced},
    {"value-avl-deepest", valueAvlDeepest},
    {"digit-avl-leaves", digitAvlLeaves},
    {"digit-avl-stages", digitAvlStages},
    {"avl-stub", avlStub},
    {"bst-prefix-drawn", bstPrefixDrawn},
    {"bst-prefix-listed", bstPrefixListed},
    {"bst-prefix-preorder", bstPrefixPreorder},
    {"bst-smaller-sums", bstSmallerSums},
    {"bst-offset-sums", bstOffsetSums},
    {"bst-shift-drawn", bstShiftDrawn},
    {"level-fill-tree", levelFillTree},
};

// The rendering of `program`'s graph, or null for a program without one.
inline Render graphOf(std::string_view program) {
  for (const Graph& graph : kGraphs)
    if (graph.program == program) return graph.render;
  return nullptr;
}

}  // namespace treetest::plain
