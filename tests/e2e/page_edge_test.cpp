// The rewrite programs' --dot graphs at counts whose arrays fill whole pages:
// at 1,024 and 2,048 values the sort's entries, the pre-order places and the
// links of each record fill whole small pages; at 262,144 the entries and
// places fill whole large pages, and at 524,288 the values read and the links
// do too. An array a page short there would lose values or write past its
// pages. Each graph is read back record by record and held to the tree that
// plain insertion makes and to the rewrite of it worked out here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/lists.h"
#include "tests/support/process.h"
#include "tests/support/programs.h"
#include "tests/support/records.h"
#include "tests/support/reference.h"
#include "tests/support/reference_rewrite.h"
#include "tests/support/show.h"
#include "toolkit/tree/arena.h"
#include "toolkit/tree/node.h"

namespace {

using namespace treetest;
using reference::Tree;

// A tree as its records in in-order: each one's value and the places of its
// children in in-order, -1 for none.
struct Flat {
  std::vector<std::int32_t> values;
  std::vector<long> left;
  std::vector<long> right;
  long root = -1;
};

// `root` in in-order, walked with a stack: a filled tree is as high as half
// its records. A record's left child is placed before it, while it waits on
// the stack; its right child after it.
Flat flatten(const Tree* root) {
  struct Waiting {
    const Tree* node;
    long leftChild;    // its left child's place, once placed
    long rightParent;  // the place of the record whose right child it is, or -1
  };
  Flat flat;
  std::vector<Waiting> path;
  const Tree* node = root;
  long rightParent = -1;
  for (;;) {
    for (; node != nullptr; node = node->left.get(), rightParent = -1) path.push_back({node, -1, rightParent});
    if (path.empty()) return flat;
    const Waiting next = path.back();
    path.pop_back();
    const auto place = static_cast<long>(flat.values.size());
    flat.values.push_back(next.node->val);
    flat.left.push_back(next.leftChild);
    flat.right.push_back(-1);
    if (next.rightParent >= 0)
      flat.right[static_cast<std::size_t>(next.rightParent)] = place;
    else if (!path.empty() && path.back().node->left.get() == next.node)
      path.back().leftChild = place;
    else
      flat.root = place;
    node = next.node->right.get();
    rightParent = place;
  }
}

// The trees of a graph by the letter of their node names.
struct Graph {
  std::vector<char> names;
  std::vector<Flat> trees;
  Flat& tree(char name) {
    for (std::size_t i = 0; i < names.size(); ++i)
      if (names[i] == name) return trees[i];
    names.push_back(name);
    trees.emplace_back();
    return trees.back();
  }
};

// The number after a node's letter at `text[at]`, and where it ends.
long numberAt(std::string_view text, std::size_t& at) {
  long number = 0;
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) number = number * 10 + (text[at] - '0');
  return number;
}

// Reads the records ("a5[label=\"7\"]"), the links ("a5->a3", on the left
// when the child comes first in in-order) and a title's link to its tree's
// root ("ta->a5[...]"); the lines and settings dot needs for the layout, and
// the links to their points ("a5->A5"), are passed over.
Graph readGraph(const std::string& text) {
  Graph graph;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string_view line(text.data() + start, end - start);
    start = end + 1;
    const bool title = line.size() > 1 && line[0] == 't' && line[1] >= 'a' && line[1] <= 'z';
    const bool record = line.size() > 1 && line[0] >= 'a' && line[0] <= 'z' && line[1] >= '0' && line[1] <= '9';
    if (!title && !record) continue;
    std::size_t at = 1;
    const long from = title ? -1 : numberAt(line, at);
    if (title) at = 2;
    const char name = title ? line[1] : line[0];
    Flat& tree = graph.tree(name);
    if (line.substr(at, 2) == "->") {
      at += 2;
      if (at + 1 >= line.size() || line[at] != name || line[at + 1] < '0' || line[at + 1] > '9') continue;
      ++at;
      const long to = numberAt(line, at);
      if (title) {
        tree.root = to;
        continue;
      }
      const auto need = static_cast<std::size_t>(std::max(from, to) + 1);
      if (tree.left.size() < need) {
        tree.left.resize(need, -1);
        tree.right.resize(need, -1);
      }
      long& link = to < from ? tree.left[static_cast<std::size_t>(from)] : tree.right[static_cast<std::size_t>(from)];
      EXPECT_EQ(link, -1) << "two children on one side: " << line;
      link = to;
      continue;
    }
    if (title) continue;
    const std::size_t label = line.find("[label=\"", at);
    EXPECT_EQ(label, at) << line;
    if (label != at) continue;
    at += 8;
    const bool negative = line[at] == '-';
    if (negative) ++at;
    const long magnitude = numberAt(line, at);
    const auto place = static_cast<std::size_t>(from);
    if (tree.values.size() <= place) tree.values.resize(place + 1);
    tree.values[place] = static_cast<std::int32_t>(negative ? -magnitude : magnitude);
  }
  for (Flat& tree : graph.trees) {
    tree.left.resize(tree.values.size(), -1);
    tree.right.resize(tree.values.size(), -1);
  }
  return graph;
}

// The record of `tree` that is nobody's child, or -1 unless there is exactly one.
long parentless(const Flat& tree) {
  std::vector<bool> child(tree.values.size(), false);
  for (const std::vector<long>* links : {&tree.left, &tree.right})
    for (const long place : *links)
      if (place >= 0 && static_cast<std::size_t>(place) < child.size()) child[static_cast<std::size_t>(place)] = true;
  const auto count = std::count(child.begin(), child.end(), false);
  return count == 1 ? static_cast<long>(std::find(child.begin(), child.end(), false) - child.begin()) : -1;
}

// The values of the last `count` lines of `text`, one number a line.
std::vector<std::int32_t> lastLines(const std::string& text, std::size_t count) {
  std::vector<std::int32_t> values(count);
  std::size_t end = text.size();
  for (std::size_t i = count; i-- > 0;) {
    const std::size_t start = text.rfind('\n', end - 2) + 1;
    values[i] = static_cast<std::int32_t>(std::stol(text.substr(start, end - 1 - start)));
    end = start;
  }
  return values;
}

// The values of `tree` in pre-order.
std::vector<std::int32_t> preOrder(const Flat& tree) {
  std::vector<std::int32_t> listed;
  std::vector<long> pending;
  if (tree.root >= 0) pending.push_back(tree.root);
  while (!pending.empty()) {
    const auto place = static_cast<std::size_t>(pending.back());
    pending.pop_back();
    listed.push_back(tree.values[place]);
    if (tree.right[place] >= 0) pending.push_back(tree.right[place]);
    if (tree.left[place] >= 0) pending.push_back(tree.left[place]);
  }
  return listed;
}

// The records of the graph's trees as expected: the tree before the rewrite,
// and after it, where the program has one. The tree is the one the program's
// record says it builds, by the plain search-tree insertion or the placement
// of its row; the rewrites are the row's recursive steps, which recurse only
// as deep as a random tree is high. A rewrite that takes time with the
// square of the count (bst-smaller-sums's) is replaced by the values the
// program's own usual run lists.
struct Expected {
  Flat before;
  std::vector<std::int32_t> after;  // in in-order; empty for a program with one tree
  bool afterFromUsualRun = false;
};

Expected expectedFor(const tree::Program& program, const reference::Rendering& rendering,
                     const std::vector<std::int32_t>& values) {
  Expected expected;
  std::unique_ptr<Tree> root;
  if (program.builds == tree::Builds::OwnRule) {
    root = rendering.place(values);
  } else {
    tree::Arena arena;
    tree::Node* built = nullptr;
    for (const std::int32_t v : values) tree::dodaj(arena, &built, v, program.order);
    root = plainCopy(static_cast<const tree::Node*>(built));
  }
  expected.before = flatten(root.get());
  if (program.rewrites && rendering.quadratic) {
    expected.afterFromUsualRun = true;
  } else if (program.rewrites) {
    rendering.rewrite(root);
    expected.after = flatten(root.get()).values;
  }
  reference::release(std::move(root));
  return expected;
}

class PageEdges : public testing::TestWithParam<reference::Rendering> {};

TEST_P(PageEdges, DotGraphHoldsEveryRecordAtCountsThatFillWholePages) {
  const std::string name(GetParam().program);
  const tree::Program* program = findProgram(name);
  ASSERT_NE(program, nullptr);
  ASSERT_TRUE(program->builds == tree::Builds::SearchTree || program->builds == tree::Builds::OwnRule)
      << "only search trees and placed trees are read back here";
  std::vector<std::size_t> counts{1'024, 2'048};
#ifndef TREE_SANITIZED_BUILD
  // Heavy: a graph of some 60 MB, read back here; out of the slower sanitized builds.
  counts.push_back(262'144);
  counts.push_back(524'288);
#endif
  std::mt19937 random(4096);
  for (const std::size_t count : counts) {
    SCOPED_TRACE(std::to_string(count) + " values");
    // Some repeats, from a narrower range, among values from a wide one; not
    // so many that the repeats' chains make plain insertion slow.
    std::uniform_int_distribution<std::int32_t> wide(-1'000'000'000, 1'000'000'000);
    std::uniform_int_distribution<std::int32_t> narrow(-5'000, 5'000);
    std::vector<std::int32_t> values(count);
    for (std::int32_t& value : values) value = random() % 8 == 0 ? narrow(random) : wide(random);
    const std::string input = listOf(program->form, values);

    ProcessOptions options;
    options.input = input;
    options.arguments = {"--dot"};
    const ProcessResult run = runProcess(programPath(name), options);
    ASSERT_EQ(run.signal, 0) << quoted(run.err);
    EXPECT_EQ(run.status, program->normalStatus) << quoted(run.err);
    EXPECT_EQ(run.err, "");
    const tree::RunResult inProcess = tree::runInProcess(*program, input, true);
    EXPECT_TRUE(inProcess.out == run.out) << "the graph differs in process";

    Graph graph = readGraph(run.out);
    const Expected expected = expectedFor(*program, GetParam(), values);
    const bool rewrites = program->rewrites;
    const std::vector<char> names = rewrites ? std::vector<char>{'a', 'b'} : std::vector<char>{'a'};
    ASSERT_EQ(graph.names, names);
    std::vector<std::int32_t> after = expected.after;
    if (expected.afterFromUsualRun) {
      // The usual run ends with the rewritten tree listed in pre-order, one value a line.
      const tree::RunResult usual = tree::runInProcess(*program, input);
      ASSERT_EQ(preOrder(graph.tree('b')), lastLines(usual.out, count));
      after = graph.tree('b').values;
    }
    for (const char tree : graph.names) {
      SCOPED_TRACE(std::string("tree ") + tree);
      const Flat& shown = graph.tree(tree);
      ASSERT_EQ(shown.values.size(), count);
      EXPECT_EQ(parentless(shown), expected.before.root);
      if (rewrites) {
        EXPECT_EQ(shown.root, expected.before.root) << "the title stands over another record";
      }
      EXPECT_TRUE(shown.left == expected.before.left) << "left links differ";
      EXPECT_TRUE(shown.right == expected.before.right) << "right links differ";
      const std::vector<std::int32_t>& held = tree == 'a' ? expected.before.values : after;
      for (std::size_t i = 0; i < count; ++i) ASSERT_EQ(shown.values[i], held[i]) << "record " << i;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(RewritePrograms, PageEdges, testing::ValuesIn(reference::kRewriteRenderings),
                         ProgramTestName());

}  // namespace
