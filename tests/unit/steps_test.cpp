// The trace of --steps read as a script would read it, and replayed: each
// line's placement and rotations, done by hand on a tree of the test's own,
// must give after every step the tree that the recursive reference insertions
// (reference_avl.h) or the plain descent give, every graph of --steps --dot
// must be that tree, and the last one the tree the usual run builds (its
// --dot graph). A rewrite's lines must take the old values in in-order and
// give the values of --dot's tree after the rewrite.
#include <gtest/gtest.h>

#include <charconv>
#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "tests/support/lists.h"
#include "tests/support/pattern.h"
#include "tests/support/programs.h"
#include "tests/support/records.h"
#include "tests/support/reference_avl.h"
#include "tests/support/show.h"
#include "toolkit/run/program.h"
#include "toolkit/tree/order.h"

namespace {

using namespace treetest;
using reference::AvlNode;
using reference::AvlTree;
using tree::Builds;
using tree::KeyOrder;
using tree::TieSide;

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

// One graph of a DOT stream, read back: its label and its trees `a` and `b`,
// each record a node named by its place in in-order, its value the label's
// first number, its links the edges between records of one tree.
struct ReadGraph {
  std::string label;
  std::map<char, std::map<int, std::int32_t>> values;
  std::map<char, std::vector<std::pair<int, int>>> edges;
};

// The number at the start of `text`, `-?\d+`, and the text after it.
std::optional<std::pair<std::int32_t, std::string_view>> leadingNumber(std::string_view text) {
  const std::size_t digits = text.starts_with('-') ? 1 : 0;
  if (text.size() <= digits || text[digits] < '0' || text[digits] > '9') return std::nullopt;
  std::int32_t number = 0;
  const char* end = std::from_chars(text.data(), text.data() + text.size(), number).ptr;
  return std::make_pair(number, text.substr(static_cast<std::size_t>(end - text.data())));
}

// A record's name at the start of `text`, `[ab]\d+`: its tree, its number and
// the text after it. Read by hand, as every line of every step's graph is:
// std::regex took a third of this file's run under the sanitizers.
std::optional<std::tuple<char, std::int32_t, std::string_view>> recordName(std::string_view text) {
  if (text.size() < 2 || (text[0] != 'a' && text[0] != 'b') || text[1] == '-') return std::nullopt;
  const auto number = leadingNumber(text.substr(1));
  if (!number) return std::nullopt;
  return std::make_tuple(text[0], number->first, number->second);
}

std::vector<ReadGraph> readGraphs(const std::string& text) {
  static const Pattern label(R"re(^label="(.*)"$)re");
  std::vector<ReadGraph> graphs;
  for (const std::string& line : linesOf(text)) {
    if (line.starts_with("digraph ")) {
      graphs.emplace_back();
    } else if (graphs.empty()) {
      ADD_FAILURE() << "text before the first graph: " << line;
    } else if (line.starts_with("label=")) {
      if (const Match labelled = label.match(line)) graphs.back().label = labelled[1];
    } else if (const auto record = recordName(line)) {
      const auto& [tree, number, rest] = *record;
      if (rest.starts_with("[label=\"")) {
        // A record: its value is the label's first number.
        if (const auto value = leadingNumber(rest.substr(8))) graphs.back().values[tree][number] = value->first;
      } else if (rest.starts_with("->")) {
        // A link, when it ends at a record of the same tree and the line.
        const auto to = recordName(rest.substr(2));
        if (to && std::get<0>(*to) == tree && std::get<2>(*to).empty())
          graphs.back().edges[tree].emplace_back(number, std::get<1>(*to));
      }
    }
  }
  return graphs;
}

// The shape (records.h) of tree `name` of a graph read back. A child that
// comes before its parent in in-order is its left one.
std::string shapeOf(const ReadGraph& graph, char name) {
  AvlTree tree;
  std::map<int, AvlNode*> records;
  const auto values = graph.values.find(name);
  if (values == graph.values.end()) return ".";
  for (const auto& [number, value] : values->second) records[number] = tree.make(value);
  std::map<int, bool> isChild;
  if (const auto edges = graph.edges.find(name); edges != graph.edges.end()) {
    for (const auto& [from, to] : edges->second) {
      (to < from ? records[from]->left : records[from]->right) = records[to];
      isChild[to] = true;
    }
  }
  for (const auto& [number, record] : records)
    if (!isChild[number]) return shape(static_cast<const AvlNode*>(record));
  return ".";
}

// A line of the trace, taken apart by the words that the trace promises.
struct ReadLine {
  std::int32_t value = 0;
  std::optional<std::int32_t> key;
  bool refused = false;
  bool root = false;
  bool left = false;
  std::int32_t parent = 0;
  std::optional<std::int32_t> top;                       // found out of balance
  std::string balance;                                   // what the line says was found
  std::string letters;                                   // the case
  std::vector<std::pair<bool, std::int32_t>> rotations;  // left?, at
};

ReadLine readLine(const std::string& line) {
  static const Pattern step(
      R"re(^(-?\d+)(?: \(key (-?\d+)\))?: (?:(root)|(refused), .*|(left|right) child of (-?\d+)(?:; (-?\d+) out of balance \(([^)]*)\), case ([LR][LR]): (.*))?)$)re");
  static const Pattern rotation(R"re(rotate (left|right) at (-?\d+))re");
  ReadLine read;
  const Match m = step.match(line);
  if (!m) {
    ADD_FAILURE() << "a line the trace does not promise: " << quoted(line);
    return read;
  }
  read.value = std::stoi(m[1]);
  if (m.matched(2)) read.key = std::stoi(m[2]);
  read.root = m.matched(3);
  read.refused = m.matched(4);
  if (m.matched(5)) {
    read.left = m[5] == "left";
    read.parent = std::stoi(m[6]);
  }
  if (m.matched(7)) {
    read.top = std::stoi(m[7]);
    read.balance = m[8];
    read.letters = m[9];
    for (const Match& turn : rotation.every(m[10])) read.rotations.emplace_back(turn[1] == "left", std::stoi(turn[2]));
  }
  return read;
}

// `rotate left at n` lifts n's right child; `rotate right`, its left child.
void rotateAt(AvlNode*& link, bool left) {
  AvlNode* n = link;
  AvlNode*& rising = left ? n->right : n->left;
  AvlNode* c = rising;
  ASSERT_NE(c, nullptr) << "no child to rise at " << n->val;
  rising = left ? c->left : c->right;
  (left ? c->left : c->right) = n;
  link = c;
}

// Replays one AVL or plain step on `replay`: the value goes down as the
// order sends it, where the line says, and the line's rotations are done
// where the line names them, at the lowest record out of balance and its
// child on the way.
void replayStep(AvlTree& replay, const ReadLine& line, const tree::Program& program) {
  const KeyOrder& order = program.order;
  if (order.keyRule.kind == tree::KeyKind::DigitSum) {
    EXPECT_EQ(line.key, tree::keyOf(order, line.value));
  } else {
    EXPECT_FALSE(line.key.has_value());
  }
  std::vector<AvlNode**> way = {&replay.root};
  while (AvlNode* n = *way.back()) {
    if (order.tieSide == TieSide::TieReject && tree::sameKey(order, line.value, n->val)) {
      EXPECT_TRUE(line.refused) << line.value << " meets " << n->val;
      return;
    }
    way.push_back(tree::goesLeft(order, line.value, n->val) ? &n->left : &n->right);
  }
  ASSERT_FALSE(line.refused);
  if (way.size() == 1) {
    EXPECT_TRUE(line.root);
  } else {
    const AvlNode* parent = *way[way.size() - 2];
    EXPECT_EQ(line.parent, parent->val);
    EXPECT_EQ(line.left, way.back() == &parent->left);
  }
  *way.back() = replay.make(line.value);
  if (program.builds == Builds::SearchTree) {
    EXPECT_FALSE(line.top.has_value());
    return;
  }
  for (std::size_t i = way.size() - 1; i-- > 0;) {
    AvlNode*& link = *way[i];
    const std::int32_t l = reference::depth(link->left), r = reference::depth(link->right);
    if (l - r < 2 && r - l < 2) continue;
    ASSERT_TRUE(line.top.has_value()) << link->val << " is out of balance";
    EXPECT_EQ(*line.top, link->val);
    if (program.builds == Builds::BalanceAvl)
      EXPECT_EQ(line.balance, std::string("bal=") + (r > l ? "+" : "") + std::to_string(r - l));
    else
      EXPECT_EQ(line.balance, "left h=" + std::to_string(l) + ", right h=" + std::to_string(r));
    const bool heavyLeft = l > r;
    ASSERT_FALSE(line.rotations.empty());
    ASSERT_LE(line.rotations.size(), 2U);
    if (line.rotations.size() == 2) {
      AvlNode*& heavy = heavyLeft ? link->left : link->right;
      EXPECT_EQ(line.rotations[0].second, heavy->val);
      rotateAt(heavy, line.rotations[0].first);
    }
    EXPECT_EQ(line.rotations.back().second, link->val);
    rotateAt(link, line.rotations.back().first);
    const std::string side = heavyLeft ? "L" : "R";
    const std::string other = heavyLeft ? "R" : "L";
    EXPECT_EQ(line.letters, side + (line.rotations.size() == 2 ? other : side));
    return;
  }
  EXPECT_FALSE(line.top.has_value()) << "nothing is out of balance";
}

// The reference insertion of `value`, for the tree after each step.
void referenceStep(AvlTree& expected, std::int32_t value, const tree::Program& program) {
  switch (program.builds) {
    case Builds::BalanceAvl:
      reference::balanceInsert(expected, expected.root, value, program.order);
      break;
    case Builds::HeightAvl:
      expected.root = reference::heightInsert(expected, expected.root, value, program.order);
      break;
    case Builds::SearchTree: {
      AvlNode** link = &expected.root;
      while (*link != nullptr)
        link = tree::goesLeft(program.order, value, (*link)->val) ? &(*link)->left : &(*link)->right;
      *link = expected.make(value);
      break;
    }
    case Builds::OwnRule: {  // the first free child link, left before right, down the left chain
      AvlNode** link = &expected.root;
      while (*link != nullptr && (*link)->left != nullptr && (*link)->right != nullptr) link = &(*link)->left;
      if (*link == nullptr)
        *link = expected.make(value);
      else
        ((*link)->left == nullptr ? (*link)->left : (*link)->right) = expected.make(value);
      break;
    }
    case Builds::Nothing:
      break;
  }
}

// The whole check of one list for one program.
void checkTrace(const tree::Program& program, const std::vector<std::int32_t>& values) {
  const std::string input = listOf(program.form, values);
  SCOPED_TRACE(quoted(input.substr(0, 300)));
  const tree::RunResult text = tree::runInProcess(program, input, tree::Shown{.steps = true});
  const tree::RunResult graphs = tree::runInProcess(program, input, tree::Shown{.dot = true, .steps = true});
  const tree::RunResult usual = tree::runInProcess(program, input, true);
  for (const tree::RunResult* run : {&text, &graphs}) {
    EXPECT_EQ(run->status, program.normalStatus);
    EXPECT_EQ(run->err, "");
  }
  const std::vector<std::string> lines = linesOf(text.out);
  const std::vector<ReadGraph> pictures = readGraphs(graphs.out);
  const bool rewrites = program.rewrites;
  if (program.builds == Builds::Nothing) {
    EXPECT_EQ(text.out, "");
    EXPECT_EQ(graphs.out, "");
    return;
  }
  ASSERT_EQ(lines.size(), values.size() * (rewrites ? 2 : 1)) << "a line per value, then a line per record";
  ASSERT_EQ(pictures.size(), values.size() + (rewrites ? 1 : 0)) << "a graph per value, then the rewrite's";
  AvlTree replay;
  AvlTree expected;
  for (std::size_t i = 0; i < values.size(); ++i) {
    SCOPED_TRACE(lines[i]);
    const ReadLine line = readLine(lines[i]);
    EXPECT_EQ(line.value, values[i]);
    if (program.builds == Builds::OwnRule) {  // placed by position: the line says where, as the reference puts it
      referenceStep(replay, values[i], program);
    } else {
      replayStep(replay, line, program);
    }
    referenceStep(expected, values[i], program);
    const std::string shapeAfter = shape(static_cast<const AvlNode*>(replay.root));
    ASSERT_EQ(shapeAfter, shape(static_cast<const AvlNode*>(expected.root)));
    EXPECT_EQ(pictures[i].label, lines[i]);
    EXPECT_EQ(shapeOf(pictures[i], 'a'), shapeAfter) << "the graph of the step";
  }
  const std::vector<ReadGraph> usualGraph = readGraphs(usual.out);
  ASSERT_EQ(usualGraph.size(), 1U);
  EXPECT_EQ(shapeOf(usualGraph[0], 'a'), shape(static_cast<const AvlNode*>(replay.root))) << "the usual run's tree";
  if (!rewrites) return;
  // The rewrite: old values in in-order, new ones those of the tree after it.
  std::vector<std::int32_t> before;
  inOrderValues(static_cast<const AvlNode*>(replay.root), before);
  std::vector<std::int32_t> after;
  if (const auto tree = usualGraph[0].values.find('b'); tree != usualGraph[0].values.end())
    for (const auto& [number, value] : tree->second) after.push_back(value);
  ASSERT_EQ(after.size(), before.size());
  static const Pattern rewritten(R"re(^(-?\d+) becomes (-?\d+): .+$)re");
  for (std::size_t i = 0; i < before.size(); ++i) {
    const std::string& line = lines[values.size() + i];
    const Match m = rewritten.match(line);
    ASSERT_TRUE(m) << quoted(line);
    EXPECT_EQ(std::stoi(m[1]), before[i]) << line;
    EXPECT_EQ(std::stoi(m[2]), after[i]) << line;
  }
  EXPECT_EQ(graphs.out.substr(graphs.out.rfind("digraph ")), usual.out) << "the rewrite's graph is --dot's";
}

class StepTraceReplay : public testing::TestWithParam<const tree::Program*> {};

// Random lists of every kind (lists.h), short enough for a graph per step.
TEST_P(StepTraceReplay, GivesTheReferenceTreeAfterEveryStep) {
  const tree::Program& program = *GetParam();
  std::mt19937 random(26);
  std::vector<std::vector<std::int32_t>> lists = {{}, {5}, {1, 2, 3}, {3, 2, 1}, {3, 1, 2}, {1, 3, 2}};
  for (const auto& [listName, generate] : randomLists())
    for (int round = 0; round < 6; ++round) lists.push_back(generate(random));
  for (const std::vector<std::int32_t>& values : lists) {
    checkTrace(program, values);
    if (HasFatalFailure() || testing::Test::HasFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(AllPrograms, StepTraceReplay, testing::ValuesIn(allPrograms()), ProgramTestName{});

}  // namespace
