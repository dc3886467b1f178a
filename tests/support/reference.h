// Plain recursive renderings of the tree operations, written straight from
// their definitions, for tests to compare the toolkit and the programs with.
// They recurse as deep as the tree is high: run them in the test process only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace treetest::reference {

struct Tree {
  std::int32_t val = 0;
  std::unique_ptr<Tree> left, right;
};

// A search tree by value: a smaller value goes left, an equal or greater one
// right; with `descending`, a greater value goes left instead.
inline void insert(std::unique_ptr<Tree>& link, std::int32_t val, bool descending = false) {
  if (!link) {
    link = std::make_unique<Tree>();
    link->val = val;
    return;
  }
  const bool left = descending ? val > link->val : val < link->val;
  insert(left ? link->left : link->right, val, descending);
}

inline std::unique_ptr<Tree> build(const std::vector<std::int32_t>& values, bool descending = false) {
  std::unique_ptr<Tree> root;
  for (const std::int32_t v : values) insert(root, v, descending);
  return root;
}

// The sideways drawing: right subtree, the key, left subtree; "~" for empty.
inline void draw(const Tree* node, int depth, const std::string& unit, bool keyNewline, std::string& out) {
  auto indent = [&](int levels) {
    for (int i = 0; i < levels; ++i) out += unit;
  };
  if (node == nullptr) {
    indent(depth);
    out += "~\n";
    return;
  }
  draw(node->right.get(), depth + 1, unit, keyNewline, out);
  indent(depth);
  out += std::to_string(node->val);
  if (keyNewline) out += '\n';
  draw(node->left.get(), depth + 1, unit, keyNewline, out);
}

// Every value becomes the wrapped sum of the values before it in order.
inline void prefixSums(Tree* node, std::uint32_t& sum) {
  if (node == nullptr) return;
  prefixSums(node->left.get(), sum);
  const std::int32_t old = node->val;
  node->val = static_cast<std::int32_t>(sum);
  sum += static_cast<std::uint32_t>(old);
  prefixSums(node->right.get(), sum);
}

// Releases a chain without recursing through unique_ptr destructors.
inline void release(std::unique_ptr<Tree> root) {
  std::vector<std::unique_ptr<Tree>> pending;
  if (root) pending.push_back(std::move(root));
  while (!pending.empty()) {
    std::unique_ptr<Tree> node = std::move(pending.back());
    pending.pop_back();
    if (node->left) pending.push_back(std::move(node->left));
    if (node->right) pending.push_back(std::move(node->right));
  }
}

}  // namespace treetest::reference
