// The DOT writer (show/dot.h) against a plain one written here: a recursion
// over the tree that numbers the records by a list of its in-order, finds each
// line's depth by chasing the outer edges, and spells every piece with
// std::to_string. On random shapes of every record type, chains far deeper
// than the writer's path starts with room for, under both kinds of order, with
// every kind of fill, levels or not, and the marks of a step.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "tests/support/show.h"
#include "toolkit/run/output.h"
#include "toolkit/show/dot.h"
#include "toolkit/tree/arith.h"
#include "toolkit/tree/keyed_node.h"
#include "toolkit/tree/node.h"
#include "toolkit/tree/order.h"

namespace {

using tree::DotMarks;
using tree::DotStepMarks;
using tree::DotTree;
using tree::KeyOrder;

// The plain writer: what writeDotTree must write, found the long way round.
template <class Record>
class Plain {
 public:
  explicit Plain(const Record* root) {
    listInOrder(root, 1);
    for (std::size_t i = 0; i < order_.size(); ++i) number_[order_[i]] = static_cast<std::uint32_t>(i);
  }

  std::uint32_t height() const { return height_; }
  std::uint32_t number(const Record* r) const { return number_.at(r); }
  std::uint32_t records() const { return static_cast<std::uint32_t>(order_.size()); }

  std::int32_t sum(DotMarks marks) const {
    std::int32_t total = 0;
    for (const Record* r : order_)
      if (filled(*r, marks)) total = tree::wrappingAdd(total, r->val);
    return total;
  }

  std::string tree(const DotTree& shown, const DotStepMarks<Record>* step) const {
    const std::string name(1, shown.name);
    const std::string line(1, static_cast<char>(shown.name - 'a' + 'A'));
    std::string text;
    for (const Record* r : order_) {
      text +=
          name + std::to_string(number_.at(r)) + "[label=" + label(*r, shown) + fills(*r, shown.marks, step) + "]\n";
      if (r->left != nullptr) text += name + std::to_string(number_.at(r)) + "->" + name + num(r->left) + "\n";
    }
    const std::uint32_t weight = records() <= 13421 ? 10000 : (std::uint32_t{1} << 27) / records();
    text += "{\nedge[style=invis weight=" + std::to_string(weight) + "]\nnode[shape=point style=invis]\n";
    for (const Record* r : order_) {
      if (r->left == nullptr && r->right == nullptr) continue;
      const std::uint32_t depth = std::max(edge(r->left, true), edge(r->right, false));
      text += name + num(r) + "->" + line + num(r);
      if (depth > 1) text += "[minlen=" + std::to_string(depth) + "]";
      text += "\n";
    }
    text += "}\n";
    // Each right link is written where its child comes in in-order.
    for (const Record* r : order_)
      if (const auto parent = rightParent_.find(r); parent != rightParent_.end())
        text += name + num(parent->second) + "->" + name + num(r) + "\n";
    return text;
  }

 private:
  void listInOrder(const Record* node, std::uint32_t level) {
    if (node == nullptr) return;
    listInOrder(node->left, level + 1);
    order_.push_back(node);
    level_[node] = level;
    if (node->right != nullptr) rightParent_[node->right] = node;
    height_ = std::max(height_, level);
    listInOrder(node->right, level + 1);
  }

  std::uint32_t levelOf(const Record* r) const { return level_.at(r); }

  static std::uint32_t edge(const Record* node, bool right) {
    return node == nullptr ? 0 : 1 + edge(right ? node->right : node->left, right);
  }

  std::string num(const Record* r) const { return std::to_string(number_.at(r)); }

  bool filled(const Record& r, DotMarks marks) const {
    if (marks == DotMarks::Leaves) return r.left == nullptr && r.right == nullptr;
    return marks == DotMarks::LastLevel && levelOf(&r) == height();
  }

  std::string label(const Record& r, const DotTree& shown) const {
    std::string text = "\"" + std::to_string(r.val);
    if (shown.order.keyRule.kind == tree::KeyKind::DigitSum)
      text += " \u00b7 " + std::to_string(tree::keyOf(shown.order, r.val));
    if constexpr (requires { r.bal; })
      text += "\\nbal=" + std::string(r.bal > 0 ? "+" : "") + std::to_string(r.bal);
    else if constexpr (requires { r.h; })
      text += "\\nh=" + std::to_string(r.h);
    if (shown.levels) text += "\\nlevel " + std::to_string(height() - levelOf(&r) + 1);
    return text + "\"";
  }

  std::string fills(const Record& r, DotMarks marks, const DotStepMarks<Record>* step) const {
    std::string text = filled(r, marks) ? " style=filled" : "";
    if (step == nullptr) return text;
    const bool added = &r == step->added;
    const bool moved = std::find(std::begin(step->moved), std::end(step->moved), &r) != std::end(step->moved);
    if (added) text += " color=red penwidth=3";
    if (moved) text += added ? " peripheries=2" : " color=blue peripheries=2";
    return text;
  }

  std::uint32_t height_ = 0;
  std::vector<const Record*> order_;
  std::map<const Record*, std::uint32_t> number_;
  std::map<const Record*, std::uint32_t> level_;
  std::map<const Record*, const Record*> rightParent_;
};

// Records of any type in one array, linked into a random shape: at each
// record, the share of the rest that goes left is drawn, and now and then
// all of it goes one way, so that long chains and zigzags grow.
template <class Record>
struct RandomTree {
  std::vector<Record> records;
  Record* root = nullptr;

  RandomTree(std::mt19937& random, std::size_t count, const KeyOrder& order, int chainPercent) : records(count) {
    std::uniform_int_distribution<std::int32_t> any(std::numeric_limits<std::int32_t>::min(),
                                                    std::numeric_limits<std::int32_t>::max());
    std::uniform_int_distribution<std::int32_t> small(-200, 200);
    for (Record& r : records) {
      r.val = random() % 3 == 0 ? any(random) : small(random);
      if constexpr (requires { r.bal; }) r.bal = static_cast<decltype(r.bal)>(small(random) % 3);
      if constexpr (requires { r.h; }) r.h = static_cast<decltype(r.h)>(small(random) % 100);
      if constexpr (requires { r.key; }) r.key = tree::keepKey(tree::keyOf(order, r.val), r.val);
    }
    // Built with a stack of its own: the chains are deeper than a test's recursion should go.
    struct Span {
      Record** link;
      std::size_t first;
      std::size_t count;
    };
    std::vector<Span> pending{{&root, 0, count}};
    while (!pending.empty()) {
      const Span span = pending.back();
      pending.pop_back();
      if (span.count == 0) continue;
      std::size_t left = std::uniform_int_distribution<std::size_t>(0, span.count - 1)(random);
      if (static_cast<int>(random() % 100) < chainPercent) left = random() % 2 == 0 ? 0 : span.count - 1;
      Record* node = &records[span.first + left];
      *span.link = node;
      node->left = nullptr;
      node->right = nullptr;
      pending.push_back({&node->left, span.first, left});
      pending.push_back({&node->right, span.first + left + 1, span.count - left - 1});
    }
  }
};

std::string written(const auto& write) {
  tree::Output out = tree::outputToString();
  write(out);
  tree::flush(out);
  return std::move(out.collected);
}

constexpr KeyOrder kByValue{};
constexpr KeyOrder kByDigits{tree::digitSum(tree::DigitSumRule::Signed), tree::Direction::Descending,
                             tree::TieSide::TieReject};

template <class Record>
class DotWriter : public testing::Test {};

using Records =
    testing::Types<tree::Node, tree::BalanceNode, tree::HeightNode, tree::KeyedBalanceNode, tree::KeyedHeightNode>;
TYPED_TEST_SUITE(DotWriter, Records);

// The sizes and shapes the trees are drawn in: single records, small bushes,
// and chains of thousands, whose paths outgrow any first room many times.
struct Drawn {
  std::size_t count;
  int chainPercent;
};
constexpr Drawn kDrawn[] = {{0, 0}, {1, 0}, {2, 50}, {7, 0}, {40, 30}, {300, 0}, {600, 90}, {2500, 100}, {3000, 97}};

TYPED_TEST(DotWriter, EveryTreeIsWrittenAsThePlainWriterWritesIt) {
  using Record = TypeParam;
  std::mt19937 random(41);
  for (const Drawn drawn : kDrawn) {
    for (const KeyOrder& order : {kByValue, kByDigits}) {
      RandomTree<Record> made(random, drawn.count, order, drawn.chainPercent);
      const Plain<Record> plain(made.root);
      DotStepMarks<Record> step;
      if (drawn.count > 0) {
        const auto pick = [&] { return &made.records[random() % drawn.count]; };
        step.added = pick();
        step.moved[0] = pick();
        step.moved[1] = pick();
        step.moved[2] = random() % 2 == 0 ? step.added : nullptr;
      }
      for (const DotMarks marks : {DotMarks::None, DotMarks::LastLevel, DotMarks::Leaves}) {
        for (const bool levels : {false, true}) {
          for (const DotStepMarks<Record>* stepped :
               {static_cast<const DotStepMarks<Record>*>(nullptr), &std::as_const(step)}) {
            const DotTree shown{levels ? 'b' : 'a', order, marks, levels};
            SCOPED_TRACE(std::to_string(drawn.count) + " records, fill " + std::to_string(static_cast<int>(marks)) +
                         (levels ? ", levels" : "") + (stepped ? ", a step's marks" : ""));
            std::uint32_t root = 0;
            const std::string fast = written([&](tree::Output& out) {
              root = tree::writeDotTree(out, static_cast<const Record*>(made.root), shown, stepped);
            });
            EXPECT_EQ(treetest::describeDifference(plain.tree(shown, stepped), fast), "");
            EXPECT_EQ(root, made.root == nullptr ? tree::dot::kNone : plain.number(made.root));
          }
          // The graph with its sum in the label, whose walk finds the height the tree is written with.
          const DotTree shown{'a', order, marks, levels};
          const std::string fast = written([&](tree::Output& out) {
            tree::writeDotGraph(out, "p", static_cast<const Record*>(made.root), shown, "sum");
          });
          const std::string title = made.root == nullptr ? "no values" : tree::dot::legend<Record>(shown);
          const std::string expected = written([&](tree::Output& out) {
            tree::beginDot(out, "p", "sum: " + std::to_string(plain.sum(marks)));
            tree::writeText(out, plain.tree(shown, nullptr));
            if (!title.empty())
              tree::writeDotTitle(out, 'a', title, made.root == nullptr ? tree::dot::kNone : plain.number(made.root));
            tree::endDot(out);
          });
          EXPECT_EQ(treetest::describeDifference(expected, fast), "");
          EXPECT_EQ(tree::markedSum(static_cast<const Record*>(made.root), marks), plain.sum(marks));
        }
      }
      if constexpr (std::is_same_v<Record, tree::Node>) {
        // Before and after a rewrite, with the fence as deep as the tree and as heavy as both.
        const std::string fast = written([&](tree::Output& out) {
          tree::writeDotRewrite(out, "p", static_cast<const Record*>(made.root), order, "rewritten", [&] {
            for (Record& r : made.records) r.val = tree::wrappingAdd(r.val, 7);
          });
        });
        for (Record& r : made.records) r.val = tree::wrappingAdd(r.val, -7);
        const std::string empty = made.root == nullptr ? "\nno values" : "";
        const std::uint32_t root = made.root == nullptr ? tree::dot::kNone : plain.number(made.root);
        const std::string expected = written([&](tree::Output& out) {
          tree::beginDot(out, "p", "rewritten");
          tree::writeText(out, plain.tree({'a', order}, nullptr));
          tree::writeDotTitle(out, 'a', "before" + empty, root);
          for (Record& r : made.records) r.val = tree::wrappingAdd(r.val, 7);
          tree::writeText(out, plain.tree({'b', order}, nullptr));
          tree::writeDotTitle(out, 'b', "after" + empty, root);
          const std::uint32_t both = 2 * plain.records();
          tree::writeDotFence(out, plain.height(), both <= 13421 ? 10000 : (std::uint32_t{1} << 27) / both);
          tree::endDot(out);
        });
        EXPECT_EQ(treetest::describeDifference(expected, fast), "");
      }
    }
  }
}

}  // namespace
