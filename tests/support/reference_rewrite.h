// Plain recursive renderings of the search-tree rewrite programs, written
// straight from their step-by-step definitions: each function below gives a
// program's whole standard output for a complete counted list. They recurse as
// deep as the tree is high and some are quadratic: run them in the test
// process only, on a large stack for tall trees.
#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/support/reference.h"
#include "toolkit/tree/arith.h"

namespace treetest::reference {

using tree::wrappingAdd;
using tree::wrappingMul;
using tree::wrappingSub;

// Pre-order: each value between `before` and `after`.
inline void listPreOrder(const Tree* node, const std::string& before, const std::string& after, std::string& out) {
  if (node == nullptr) return;
  out += before + std::to_string(node->val) + after;
  listPreOrder(node->left.get(), before, after, out);
  listPreOrder(node->right.get(), before, after, out);
}

inline void listInOrder(const Tree* node, const std::string& after, std::string& out) {
  if (node == nullptr) return;
  listInOrder(node->left.get(), after, out);
  out += std::to_string(node->val) + after;
  listInOrder(node->right.get(), after, out);
}

inline std::string bstPrefixDrawn(const std::vector<std::int32_t>& values) {
  auto root = build(values);
  std::string out;
  draw(root.get(), 0, "    ", true, out);
  std::uint32_t sum = 0;
  prefixSums(root.get(), sum);
  out += "\n\n";
  draw(root.get(), 0, "    ", true, out);
  release(std::move(root));
  return out;
}

inline std::string bstPrefixListed(const std::vector<std::int32_t>& values) {
  auto root = build(values);
  std::string out;
  listPreOrder(root.get(), " ", " ", out);
  out += '\n';
  std::uint32_t sum = 0;
  prefixSums(root.get(), sum);
  listPreOrder(root.get(), " ", " ", out);
  release(std::move(root));
  return out;
}

inline std::string bstPrefixPreorder(const std::vector<std::int32_t>& values) {
  auto root = build(values);
  std::string out = "\n--------------\n";
  std::uint32_t sum = 0;
  prefixSums(root.get(), sum);
  listPreOrder(root.get(), "", "\n", out);
  release(std::move(root));
  return out;
}

// Records of the subtree whose current value is x, every record visited.
inline std::int32_t brojJednakih(const Tree* node, std::int32_t x) {
  if (node == nullptr) return 0;
  return (node->val == x ? 1 : 0) + brojJednakih(node->left.get(), x) + brojJednakih(node->right.get(), x);
}

// The equal-value-corrected rewrite, counts taken over the whole tree as it
// stands when each record is reached.
inline std::int32_t transform(std::unique_ptr<Tree>* link, std::int32_t sum, const Tree* root) {
  if (!*link) return sum;
  Tree& x = **link;
  const std::int32_t v = x.val;
  const std::int32_t t = brojJednakih(root, v);
  const std::int32_t r = brojJednakih(x.right.get(), v);
  const std::int32_t l = brojJednakih(x.left.get(), v);
  sum = transform(&x.left, sum, root);
  x.val = wrappingAdd(wrappingSub(sum, wrappingMul(v, t - 1)), wrappingMul(v, l + r));
  sum = wrappingAdd(sum, v);
  return transform(&x.right, sum, root);
}

inline std::string bstSmallerSums(const std::vector<std::int32_t>& values) {
  auto root = build(values);
  std::string out;
  draw(root.get(), 0, "\t", false, out);
  listPreOrder(root.get(), "", "\n", out);
  transform(&root, 0, root.get());
  out += "================\n";
  draw(root.get(), 0, "\t", false, out);
  listPreOrder(root.get(), "", "\n", out);
  release(std::move(root));
  return out;
}

// Offsets carried down, subtree sums of old values handed back up.
inline std::int32_t solve(Tree* x, std::int32_t offset) {
  const std::int32_t v = x->val;
  const std::int32_t a = x->left ? solve(x->left.get(), offset) : 0;
  x->val = wrappingAdd(offset, a);
  std::int32_t b = 0;
  if (x->right) {
    const std::int32_t w = x->right->val;
    b = solve(x->right.get(), v < w ? wrappingAdd(x->val, v) : x->val);
  }
  return wrappingAdd(wrappingAdd(v, a), b);
}

inline std::string bstOffsetSums(const std::vector<std::int32_t>& values) {
  auto root = build(values);
  if (root) solve(root.get(), 0);
  std::string out;
  listPreOrder(root.get(), "", "\n", out);
  release(std::move(root));
  return out;
}

// Each record takes the carried value and leaves its own in the cell.
inline void zameni(Tree* x, std::int32_t& carried) {
  if (x == nullptr) return;
  zameni(x->left.get(), carried);
  const std::int32_t old = x->val;
  x->val = carried;
  carried = old;
  zameni(x->right.get(), carried);
}

inline std::string bstShiftDrawn(const std::vector<std::int32_t>& values) {
  auto root = build(values, /*descending=*/true);
  std::int32_t carried = 0;
  zameni(root.get(), carried);
  std::string out;
  draw(root.get(), 0, "    ", false, out);
  release(std::move(root));
  return out;
}

// Fills the first free child link, left before right; a record with both
// children hands the value on to its left child.
inline void dodajCvor(std::unique_ptr<Tree>& root, std::int32_t v, std::string& out) {
  const auto made = [v] {
    auto node = std::make_unique<Tree>();
    node->val = v;
    return node;
  };
  if (!root) {
    root = made();
    out += "napravio ROOT";
  } else if (!root->left) {
    root->left = made();
    out += "napravio levi ";
  } else if (!root->right) {
    root->right = made();
    out += "napravio desni";
  } else {
    dodajCvor(root->left, v, out);
  }
}

inline std::string levelFillTree(const std::vector<std::int32_t>& values) {
  std::unique_ptr<Tree> root;
  std::string out;
  for (const std::int32_t v : values) dodajCvor(root, v, out);
  out += "napravio";
  listInOrder(root.get(), " ", out);
  release(std::move(root));
  return out;
}

// The rewrites of a tree's values, one for each rule above, and the tree
// level-fill-tree places its values in, built without recursing so that it
// serves at any height: the steps that a program's --dot graph shows.

inline void prefixSumsOf(std::unique_ptr<Tree>& root) {
  std::uint32_t sum = 0;
  prefixSums(root.get(), sum);
}

inline void smallerSumsOf(std::unique_ptr<Tree>& root) { transform(&root, 0, root.get()); }

inline void offsetSumsOf(std::unique_ptr<Tree>& root) {
  if (root) solve(root.get(), 0);
}

inline void shiftOf(std::unique_ptr<Tree>& root) {
  std::int32_t carried = 0;
  zameni(root.get(), carried);
}

// The tree of dodajCvor: each value in the first free child link, left before
// right, down the left links from the root.
inline std::unique_ptr<Tree> filledTree(const std::vector<std::int32_t>& values) {
  std::unique_ptr<Tree> root;
  Tree* filling = nullptr;  // the first record on the left links with a free child link
  for (const std::int32_t value : values) {
    auto made = std::make_unique<Tree>();
    made->val = value;
    if (!root) {
      root = std::move(made);
      filling = root.get();
      continue;
    }
    while (filling->left && filling->right) filling = filling->left.get();
    (filling->left ? filling->right : filling->left) = std::move(made);
  }
  return root;
}

// Each rewrite program, by the name its record gives, with the references the
// tests hold it to: the rendering of its whole output (the status to expect
// with it is the record's normalStatus), and the steps of its --dot graph.
// Which of the steps a program needs its record says (tree::Builds,
// `rewrites`); tests/unit/rewrite_reference_test.cpp checks that each program
// of the rewrite exercise has its row.
struct Rendering {
  std::string_view program;
  std::string (*render)(const std::vector<std::int32_t>&);
  // The rewrite of the tree's values, for a program whose record `rewrites`.
  void (*rewrite)(std::unique_ptr<Tree>& root) = nullptr;
  // Whether the rewrite takes time with the square of the count.
  bool quadratic = false;
  // The tree the values are placed in, for a program that places them by a
  // rule of its own (Builds::OwnRule).
  std::unique_ptr<Tree> (*place)(const std::vector<std::int32_t>&) = nullptr;
};

inline constexpr Rendering kRewriteRenderings[] = {
    {.program = "bst-prefix-drawn", .render = bstPrefixDrawn, .rewrite = prefixSumsOf},
    {.program = "bst-prefix-listed", .render = bstPrefixListed, .rewrite = prefixSumsOf},
    {.program = "bst-prefix-preorder", .render = bstPrefixPreorder, .rewrite = prefixSumsOf},
    {.program = "bst-smaller-sums", .render = bstSmallerSums, .rewrite = smallerSumsOf, .quadratic = true},
    {.program = "bst-offset-sums", .render = bstOffsetSums, .rewrite = offsetSumsOf},
    {.program = "bst-shift-drawn", .render = bstShiftDrawn, .rewrite = shiftOf},
    {.program = "level-fill-tree", .render = levelFillTree, .place = filledTree},
};

// The row of the program named `program`, or null where it has none.
inline const Rendering* renderingOf(std::string_view program) {
  for (const Rendering& rendering : kRewriteRenderings)
    if (rendering.program == program) return &rendering;
  return nullptr;
}

// Names the program when a test over the renderings fails.
inline void PrintTo(const Rendering& rendering, std::ostream* os) { *os << rendering.program; }

}  // namespace treetest::reference
