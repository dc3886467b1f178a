// Shapes, measures and builders over any tree record with `val`, `left` and
// `right`: the toolkit's records, the programs' own and the references'.
// They recurse as deep as the tree is high: for the small trees of unit tests.
#pragma once

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "tests/support/reference.h"

namespace treetest {

// "(val left right)", "." for an empty link, "(val)" for a leaf, with
// `note(record, text)` adding its note right after each value.
template <class Record, class Note>
std::string notedShape(const Record* node, const Note& note) {
  if (node == nullptr) return ".";
  // Appended piece by piece: GCC 12 at -O3 takes "(" + std::string for an
  // overlapping copy (-Wrestrict).
  std::string text = "(";
  text += std::to_string(node->val);
  note(*node, text);
  if (node->left != nullptr || node->right != nullptr) {
    text += ' ';
    text += notedShape(node->left, note);
    text += ' ';
    text += notedShape(node->right, note);
  }
  text += ')';
  return text;
}

// "(val left right)".
template <class Record>
std::string shape(const Record* node) {
  return notedShape(node, [](const Record&, std::string&) {});
}

// "(val:bal left right)".
template <class Record>
std::string balShape(const Record* node) {
  return notedShape(node, [](const Record& record, std::string& text) {
    text += ':';
    text += std::to_string(record.bal);
  });
}

// "(val:h left right)".
template <class Record>
std::string heightShape(const Record* node) {
  return notedShape(node, [](const Record& record, std::string& text) {
    text += ':';
    text += std::to_string(record.h);
  });
}

template <class Record>
void inOrderValues(const Record* node, std::vector<std::int32_t>& values) {
  if (node == nullptr) return;
  inOrderValues(node->left, values);
  values.push_back(node->val);
  inOrderValues(node->right, values);
}

// A copy as a plain reference::Tree, for the renderings of reference.h.
template <class Record>
std::unique_ptr<reference::Tree> plainCopy(const Record* node) {
  if (node == nullptr) return nullptr;
  auto copy = std::make_unique<reference::Tree>();
  copy->val = node->val;
  copy->left = plainCopy(node->left);
  copy->right = plainCopy(node->right);
  return copy;
}

// The wrapped sum of the values on level `level` (the root on level 1).
template <class Record>
std::uint32_t levelSum(const Record* node, std::int32_t level) {
  if (node == nullptr) return 0;
  if (level == 1) return static_cast<std::uint32_t>(node->val);
  return levelSum(node->left, level - 1) + levelSum(node->right, level - 1);
}

// The wrapped sum of the values of all leaves.
template <class Record>
std::uint32_t leafSum(const Record* node) {
  if (node == nullptr) return 0;
  if (node->left == nullptr && node->right == nullptr) return static_cast<std::uint32_t>(node->val);
  return leafSum(node->left) + leafSum(node->right);
}

// A wrapped sum as the programs print it.
inline std::string asText(std::uint32_t wrapped) { return std::to_string(static_cast<std::int32_t>(wrapped)); }

// Calls `settle(record)` on every record of the subtree, children first.
template <class Record, class Settle>
void settleUpwards(Record* node, const Settle& settle) {
  if (node == nullptr) return;
  settleUpwards(node->left, settle);
  settleUpwards(node->right, settle);
  settle(*node);
}

// A plain search tree of `count` values drawn from 0..40, possibly lopsided,
// in records of any kind made by `make(value)`, to rotate anywhere. Once all
// are linked, `settle(record)` sets each record's factor or height, children
// before their parent.
template <class Record, class Make, class Settle>
Record* lopsidedTree(std::mt19937& random, int count, Make make, const Settle& settle) {
  Record* root = nullptr;
  std::uniform_int_distribution<std::int32_t> value(0, 40);
  for (int i = 0; i < count; ++i) {
    Record** link = &root;
    const std::int32_t v = value(random);
    while (*link != nullptr) link = v < (*link)->val ? &(*link)->left : &(*link)->right;
    *link = make(v);
  }
  settleUpwards(root, settle);
  return root;
}

// Every link below and including `link` that holds a record, in pre-order.
template <class Record>
void collectLinks(Record*& link, std::vector<Record**>& links) {
  if (link == nullptr) return;
  links.push_back(&link);
  collectLinks(link->left, links);
  collectLinks(link->right, links);
}

}  // namespace treetest
