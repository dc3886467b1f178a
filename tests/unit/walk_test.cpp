// The toolkit's walks and the drawing against plain recursive walks, written
// straight from their definitions: the iterative walks on plain trees as high
// as their lists, and the walks in lanes on balanced trees, small ones and
// ones many lanes deeper than a lane's subtree.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "tests/support/records.h"
#include "tests/support/reference.h"
#include "tests/support/show.h"
#include "toolkit/avl/balance.h"
#include "toolkit/show/draw.h"
#include "toolkit/tree/keyed_node.h"
#include "toolkit/tree/node.h"
#include "toolkit/tree/walk.h"

namespace {

using namespace tree;
namespace ref = treetest::reference;
using Values = std::vector<std::int32_t>;

constexpr KeyOrder kValueOrder{Value, Direction::Ascending, TieSide::TieLeft};
constexpr KeyOrder kDigitOrder{digitSum(DigitSumRule::PositiveOnly), Direction::Ascending, TieSide::TieLeft};
constexpr WalkOrder kWalkOrders[] = {WalkOrder::InOrder, WalkOrder::ReverseInOrder, WalkOrder::PreOrder};

// One record reached, with its depth below the root.
struct Reached {
  const void* record;
  std::int32_t depth;
  bool operator==(const Reached&) const = default;
};

template <class Record>
void referenceWalk(const Record* node, std::int32_t depth, WalkOrder order, std::vector<Reached>& reached) {
  if (node == nullptr) return;
  const Record* first = order == WalkOrder::ReverseInOrder ? node->right : node->left;
  const Record* second = order == WalkOrder::ReverseInOrder ? node->left : node->right;
  if (order == WalkOrder::PreOrder) reached.push_back({node, depth});
  referenceWalk(first, depth + 1, order, reached);
  if (order != WalkOrder::PreOrder) reached.push_back({node, depth});
  referenceWalk(second, depth + 1, order, reached);
}

template <class Record>
std::vector<Reached> referenceWalk(const Record* root, WalkOrder order) {
  std::vector<Reached> reached;
  referenceWalk(root, 0, order, reached);
  return reached;
}

// What a visit sees of a record: the walks in lanes hand over a copy of most
// records, so a record is told by its fields and its links, not its address.
struct Seen {
  std::int32_t val;
  std::int32_t bal;
  const void* left;
  const void* right;
  std::int32_t depth;
  bool operator==(const Seen&) const = default;
};

template <class Record>
Seen seen(const Record& node, std::int32_t depth) {
  return {node.val, node.bal, node.left, node.right, depth};
}

template <class Record>
std::vector<Seen> referenceSeen(const Record* root, WalkOrder order) {
  std::vector<Seen> seenInTurn;
  for (const Reached& r : referenceWalk(root, order))
    seenInTurn.push_back(seen(*static_cast<const Record*>(r.record), r.depth));
  return seenInTurn;
}

template <WalkOrder order, class Record>
std::vector<Seen> laneWalk(const Record* root) {
  std::vector<Seen> seenInTurn;
  walkByFactors<order>(root, depthByFactors(root),
                       [&](const Record& node, std::int32_t depth) { seenInTurn.push_back(seen(node, depth)); });
  return seenInTurn;
}

template <class Record>
std::vector<Seen> laneWalk(const Record* root, WalkOrder order) {
  switch (order) {
    case WalkOrder::InOrder:
      return laneWalk<WalkOrder::InOrder>(root);
    case WalkOrder::ReverseInOrder:
      return laneWalk<WalkOrder::ReverseInOrder>(root);
    case WalkOrder::PreOrder:
      return laneWalk<WalkOrder::PreOrder>(root);
  }
  return {};
}

template <class Draw>
std::string drawnBy(Draw&& draw) {
  Output out = outputToString();
  draw(out);
  flush(out);
  return out.collected;
}

constexpr DrawStyle kStyles[] = {{IndentUnit::Tab, KeyEnd::KeyNoNewline},
                                 {IndentUnit::Tab, KeyEnd::KeyNewline},
                                 {IndentUnit::FourSpaces, KeyEnd::KeyNoNewline},
                                 {IndentUnit::FourSpaces, KeyEnd::KeyNewline}};

template <class Record>
std::string referenceDrawing(const Record* root, DrawStyle style) {
  std::string out;
  ref::draw(treetest::plainCopy(root).get(), 0, style.indent == IndentUnit::Tab ? "\t" : "    ",
            style.keyEnd == KeyEnd::KeyNewline, out);
  return out;
}

// Lists for the trees: random and adversarial ones, ones that switch between
// repeats and fresh values, and ones long enough that a balanced tree of them
// is many times higher than a lane's subtree and fills many rounds of lanes.
struct ListKind {
  std::string name;
  std::function<Values(std::mt19937&)> make;
};

Values ascending(std::int32_t from, std::int32_t count) {
  Values values;
  for (std::int32_t i = 0; i < count; ++i) values.push_back(from + i);
  return values;
}

Values randomValues(std::mt19937& random, std::int32_t low, std::int32_t high, std::size_t count) {
  std::uniform_int_distribution<std::int32_t> value(low, high);
  Values values(count);
  for (std::int32_t& v : values) v = value(random);
  return values;
}

const std::vector<ListKind>& listKinds() {
  static const std::vector<ListKind> kinds = {
      {"empty", [](std::mt19937&) { return Values{}; }},
      {"one", [](std::mt19937&) { return Values{-7}; }},
      {"two",
       [](std::mt19937&) {
         return Values{5, 3};
       }},
      {"three",
       [](std::mt19937&) {
         return Values{INT_MIN, INT_MAX, 0};
       }},
      {"random short", [](std::mt19937& r) { return randomValues(r, INT_MIN, INT_MAX, 1 + r() % 300); }},
      {"random long", [](std::mt19937& r) { return randomValues(r, INT_MIN, INT_MAX, 60000); }},
      {"ascending", [](std::mt19937&) { return ascending(-20000, 40000); }},
      {"descending",
       [](std::mt19937&) {
         Values values = ascending(1, 40000);
         std::reverse(values.begin(), values.end());
         return values;
       }},
      {"zig-zag",
       [](std::mt19937&) {
         Values values;
         for (std::int32_t i = 0; i < 20000; ++i) values.push_back(i % 2 == 0 ? i : 1000000 - i);
         return values;
       }},
      {"all equal", [](std::mt19937&) { return Values(30000, 12); }},
      {"repeats and fresh values in turn",
       [](std::mt19937& r) {
         Values values;
         const Values few = randomValues(r, -50, 50, 8);
         for (int block = 0; block < 400; ++block)
           for (int i = 0; i < 100; ++i)
             values.push_back(block % 2 == 0 ? few[r() % few.size()] : static_cast<std::int32_t>(r()));
         return values;
       }},
  };
  return kinds;
}

BalanceNode* balanceTree(Arena& arena, const Values& values) {
  BalanceNode* root = nullptr;
  for (const std::int32_t v : values) dodaj(arena, root, v, kValueOrder);
  return root;
}

KeyedBalanceNode* keyedTree(Arena& arena, const Values& values) {
  KeyedBalanceNode* root = nullptr;
  for (const std::int32_t v : values) dodaj(root, keyedBalanceLeaf(arena, v, kDigitOrder), kDigitOrder);
  return root;
}

Node* plainTree(Arena& arena, const Values& values) {
  Node* root = nullptr;
  for (const std::int32_t v : values) dodaj(arena, &root, v, kValueOrder);
  return root;
}

template <class Record>
void expectLaneWalksAgree(const Record* root) {
  for (const WalkOrder order : kWalkOrders) {
    SCOPED_TRACE(static_cast<int>(order));
    EXPECT_TRUE(laneWalk(root, order) == referenceSeen(root, order));
  }
  for (const DrawStyle style : kStyles) {
    const std::string drawn = drawnBy([&](Output& out) { drawByFactors(out, root, depthByFactors(root), style); });
    EXPECT_EQ(treetest::describeDifference(referenceDrawing(root, style), drawn), "");
  }
}

TEST(WalkByFactors, VisitsAsThePlainRecursiveWalkDoes) {
  std::mt19937 random(2801);
  for (const ListKind& kind : listKinds()) {
    SCOPED_TRACE(kind.name);
    const Values values = kind.make(random);
    Arena arena;
    expectLaneWalksAgree(balanceTree(arena, values));
    expectLaneWalksAgree(keyedTree(arena, values));
  }
}

// The walk keeps one finished subtree's records per lane until the lanes are
// all done: trees of every size around a multiple of the lanes' subtrees.
TEST(WalkByFactors, AgreesAtEverySizeAroundTheLanesBoundaries) {
  using Lanes = LaneWalk<WalkOrder::InOrder, BalanceNode, void (*)(const BalanceNode&, std::int32_t)>;
  const auto laneRecords = std::int32_t{1} << Lanes::kLowHeight;
  for (std::int32_t count = 1; count < 3 * laneRecords; count += 7) {
    SCOPED_TRACE(count);
    Arena arena;
    expectLaneWalksAgree(balanceTree(arena, ascending(0, count)));
  }
  std::mt19937 random(2802);
  for (const std::size_t lanes : {Lanes::kLanes - 1, Lanes::kLanes, Lanes::kLanes + 1, 3 * Lanes::kLanes}) {
    SCOPED_TRACE(lanes);
    Arena arena;
    expectLaneWalksAgree(balanceTree(arena, randomValues(random, INT_MIN, INT_MAX, lanes * 60)));
  }
}

// The lines of one record in the drawing by factors, at every depth from the
// margin to past the deepest its fill of indentation covers, where it
// falls back to the plain writes, for each style and each shape of record.
TEST(WalkByFactors, DrawsARecordsLinesAtEveryDepth) {
  BalanceNode child{};
  for (const DrawStyle style : kStyles) {
    const std::string unit = style.indent == IndentUnit::Tab ? "\t" : "    ";
    const auto indent = [&](std::int32_t levels) {
      std::string text;
      for (std::int32_t i = 0; i < levels; ++i) text += unit;
      return text;
    };
    for (const bool hasLeft : {false, true})
      for (const bool hasRight : {false, true})
        for (std::int32_t depth = 0; depth < 40; ++depth) {
          SCOPED_TRACE(testing::Message() << unit.size() << " " << hasLeft << hasRight << " " << depth);
          const BalanceNode node{-2147483647 - 1 + depth, 0, hasLeft ? &child : nullptr, hasRight ? &child : nullptr};
          std::string expected = hasRight ? "" : indent(depth + 1) + "~\n";
          expected += indent(depth) + std::to_string(node.val) + (style.keyEnd == KeyEnd::KeyNewline ? "\n" : "");
          if (!hasLeft) expected += indent(depth + 1) + "~\n";
          const std::string drawn = drawnBy([&](Output& out) {
            if (style.indent == IndentUnit::Tab && style.keyEnd == KeyEnd::KeyNewline)
              detail::drawWithEmptyLinks<IndentUnit::Tab, KeyEnd::KeyNewline>(out, node, depth);
            else if (style.indent == IndentUnit::Tab)
              detail::drawWithEmptyLinks<IndentUnit::Tab, KeyEnd::KeyNoNewline>(out, node, depth);
            else if (style.keyEnd == KeyEnd::KeyNewline)
              detail::drawWithEmptyLinks<IndentUnit::FourSpaces, KeyEnd::KeyNewline>(out, node, depth);
            else
              detail::drawWithEmptyLinks<IndentUnit::FourSpaces, KeyEnd::KeyNoNewline>(out, node, depth);
          });
          EXPECT_EQ(treetest::describeDifference(expected, drawn), "");
        }
  }
}

// The plain iterative walks and drawing, on plain trees as high as their lists
// and on random ones; `visit` may change values as it goes.
TEST(PlainWalks, VisitAsThePlainRecursiveWalksDo) {
  std::mt19937 random(2803);
  for (const ListKind& kind : listKinds()) {
    SCOPED_TRACE(kind.name);
    Values values = kind.make(random);
    if (values.size() > 1500) values.resize(1500);  // a chain's drawing grows with the square of its length
    Arena arena;
    Node* root = plainTree(arena, values);
    std::vector<Reached> inOrderReached, preOrderReached;
    inOrder(root, [&](Node& node) { inOrderReached.push_back({&node, 0}); });
    preOrder(root, [&](Node& node) { preOrderReached.push_back({&node, 0}); });
    const auto withoutDepths = [](std::vector<Reached> reached) {
      for (Reached& r : reached) r.depth = 0;
      return reached;
    };
    EXPECT_TRUE(inOrderReached == withoutDepths(referenceWalk(root, WalkOrder::InOrder)));
    EXPECT_TRUE(preOrderReached == withoutDepths(referenceWalk(root, WalkOrder::PreOrder)));
    for (const DrawStyle style : kStyles) {
      const std::string drawn = drawnBy([&](Output& out) { vizuelniPrikaz(out, root, 0, style); });
      EXPECT_EQ(treetest::describeDifference(referenceDrawing(root, style), drawn), "");
    }
  }
}

}  // namespace
