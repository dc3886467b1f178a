// Listings of a tree's values, one record after another, for any record with
// `val`, `left` and `right`. They walk with the toolkit's iterative walks.
#pragma once

#include <string_view>

#include "toolkit/output.h"
#include "toolkit/walk.h"

namespace tree {

// Each value in pre-order, written between `before` and `after`.
template <class Record>
void listPreOrder(Output& out, Record* root, std::string_view before, std::string_view after) {
  preOrder(root, [&](Record& node) {
    writeText(out, before);
    writeInt(out, node.val);
    writeText(out, after);
  });
}

// Each value in order, followed by `after`.
template <class Record>
void listInOrder(Output& out, Record* root, std::string_view after) {
  inOrder(root, [&](Record& node) {
    writeInt(out, node.val);
    writeText(out, after);
  });
}

}  // namespace tree
