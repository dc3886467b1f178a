// The tree built in one sorted pass against the plain descent of `dodaj`: the
// same records in the same places, and the same tree held by its in-order
// with the same pre-order, for every order and every kind of input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "tests/support/orders.h"
#include "tests/support/show.h"
#include "toolkit/run/input.h"
#include "toolkit/tree/node.h"
#include "toolkit/tree/rank_sort.h"
#include "toolkit/tree/search_tree.h"
#include "toolkit/tree/walk.h"

namespace {

using namespace tree;
using Values = std::vector<std::int32_t>;

// Empty when the trees have the same shape and values; else where they first
// differ. A loop, since sorted input makes trees as high as the input.
std::string firstDifference(const Node* plain, const Node* fast) {
  struct Pair {
    const Node* plain;
    const Node* fast;
    std::size_t depth;
  };
  std::vector<Pair> pending{{plain, fast, 0}};
  while (!pending.empty()) {
    const Pair p = pending.back();
    pending.pop_back();
    if ((p.plain == nullptr) != (p.fast == nullptr))
      return "at depth " + std::to_string(p.depth) + ": plain " + (p.plain ? std::to_string(p.plain->val) : "empty") +
             ", fast " + (p.fast ? std::to_string(p.fast->val) : "empty");
    if (p.plain == nullptr) continue;
    if (p.plain->val != p.fast->val)
      return "at depth " + std::to_string(p.depth) + ": plain " + std::to_string(p.plain->val) + ", fast " +
             std::to_string(p.fast->val);
    pending.push_back({p.plain->left, p.fast->left, p.depth + 1});
    pending.push_back({p.plain->right, p.fast->right, p.depth + 1});
  }
  return "";
}

// Empty when the records of `built` lie in its in-order, one after another.
std::string inOrderLayout(const SearchTree& built) {
  std::size_t place = 0;
  std::string problem;
  inOrder(built.root, [&](Node& node) {
    if (problem.empty() && (place >= built.records.size() || &node != &built.records[place]))
      problem = "in-order record " + std::to_string(place) + " is not at its place in the array";
    ++place;
  });
  if (problem.empty() && place != built.records.size())
    problem = std::to_string(place) + " records in the tree, " + std::to_string(built.records.size()) + " in the array";
  return problem;
}

// Empty when `held` is the tree at `root` by its in-order: the same values in
// in-order, each at the place in pre-order where the walks find it, and the
// same shape when `held` has its links.
std::string inOrderDifference(Node* root, const InOrderTree& held) {
  std::vector<const Node*> inOrderRecords;
  inOrder(root, [&](Node& node) { inOrderRecords.push_back(&node); });
  if (held.count != inOrderRecords.size())
    return std::to_string(held.count) + " values by in-order, " + std::to_string(inOrderRecords.size()) + " records";
  std::vector<const Node*> preOrderRecords;
  preOrder(root, [&](Node& node) { preOrderRecords.push_back(&node); });
  std::unordered_map<const Node*, std::size_t> placeOf;
  for (std::size_t i = 0; i < held.count; ++i) placeOf[inOrderRecords[i]] = i;
  const bool linked = held.subtreeStart.data() != nullptr;
  for (std::size_t i = 0; i < held.count; ++i) {
    if (linked) {
      // A subtree starts where its left subtree starts, or at its root; the left subtree comes first.
      const Node* left = inOrderRecords[i]->left;
      const std::size_t start = left == nullptr ? i : held.subtreeStart[placeOf.at(left)];
      if (held.subtreeStart[i] != start)
        return "in-order record " + std::to_string(i) + ": subtree starts at " + std::to_string(start) + ", held " +
               std::to_string(held.subtreeStart[i]);
      const Node* right = inOrderRecords[i]->right;
      const std::size_t rightPlace = right == nullptr ? held.count : placeOf.at(right);
      if (held.rightChild[i] != rightPlace)
        return "in-order record " + std::to_string(i) + ": right child at " + std::to_string(rightPlace) + ", held " +
               std::to_string(held.rightChild[i]);
    }
    if (held.values[i] != inOrderRecords[i]->val)
      return "in-order value " + std::to_string(i) + ": plain " + std::to_string(inOrderRecords[i]->val) + ", held " +
             std::to_string(held.values[i]);
    if (held.preOrder[i] >= held.count || preOrderRecords[held.preOrder[i]] != inOrderRecords[i])
      return "in-order record " + std::to_string(i) + " is not at pre-order place " + std::to_string(held.preOrder[i]);
  }
  return "";
}

// Builds the tree every way and reports where they differ.
std::string compare(const Values& values, const KeyOrder& order) {
  Arena arena;
  Node* plain = nullptr;
  for (const std::int32_t v : values) dodaj(arena, &plain, v, order);
  const SearchTree built = buildSearchTree(arena, values, order);
  std::string difference = firstDifference(plain, built.root);
  if (difference.empty()) difference = inOrderLayout(built);
  if (difference.empty()) difference = inOrderDifference(plain, buildInOrderTree(values, order));
  if (difference.empty()) difference = inOrderDifference(plain, buildInOrderTree(values, order, InOrderLinks::With));
  return difference;
}

using treetest::allOrders;
using treetest::describe;

using Generator = std::function<Values(std::size_t, std::mt19937&)>;

std::int32_t uniform(std::mt19937& rng, std::int32_t low, std::int32_t high) {
  return std::uniform_int_distribution<std::int32_t>(low, high)(rng);
}

struct InputKind {
  const char* name;
  Generator make;
};

// Orders of arrival that give different shapes: random places, heavy ties,
// chains to either side, zig-zags between the two ends, and runs.
const std::vector<InputKind>& inputKinds() {
  constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  static const std::vector<InputKind> kinds = {
      {"full range",
       [](std::size_t n, std::mt19937& rng) {
         Values v(n);
         for (auto& x : v) x = uniform(rng, kMin, kMax);
         return v;
       }},
      {"all equal", [](std::size_t n, std::mt19937& rng) { return Values(n, uniform(rng, -3, 3)); }},
      {"strictly ascending",
       [](std::size_t n, std::mt19937& rng) {
         Values v(n);
         std::int32_t x = uniform(rng, -1000, 1000);
         for (auto& e : v) e = x++;
         return v;
       }},
      {"few keys",
       [](std::size_t n, std::mt19937& rng) {
         Values v(n);
         for (auto& x : v) x = uniform(rng, -4, 4);
         return v;
       }},
      {"ascending with repeats",
       [](std::size_t n, std::mt19937& rng) {
         Values v(n);
         const auto span = static_cast<std::int32_t>(n / 2 + 1);
         for (auto& x : v) x = uniform(rng, -span, span);
         std::sort(v.begin(), v.end());
         return v;
       }},
      {"descending with repeats",
       [](std::size_t n, std::mt19937& rng) {
         Values v(n);
         const auto span = static_cast<std::int32_t>(n / 2 + 1);
         for (auto& x : v) x = uniform(rng, -span, span);
         std::sort(v.begin(), v.end(), std::greater<>());
         return v;
       }},
      {"alternating extremes",
       [](std::size_t n, std::mt19937&) {
         Values v;
         for (std::size_t i = 0; i < n; ++i) {
           const auto k = static_cast<std::int32_t>(i / 2 + 1);
           v.push_back(i % 2 == 0 ? k : -k);
         }
         return v;
       }},
      {"sorted runs from random places",
       [](std::size_t n, std::mt19937& rng) {
         Values v;
         while (v.size() < n) {
           std::int32_t x = uniform(rng, -100000, 100000);
           for (std::int32_t run = uniform(rng, 1, 80); run > 0 && v.size() < n; --run) {
             v.push_back(x);
             x += uniform(rng, -1, 3);  // mostly up, sometimes a repeat or a step back
           }
         }
         return v;
       }},
      {"sawtooth",
       [](std::size_t n, std::mt19937& rng) {
         Values v;
         const std::int32_t tooth = uniform(rng, 2, 70);
         for (std::size_t i = 0; i < n; ++i) v.push_back(static_cast<std::int32_t>(i) % tooth);
         return v;
       }},
      {"organ pipe",
       [](std::size_t n, std::mt19937&) {
         Values v;
         for (std::size_t i = 0; i < n; ++i) {
           const auto k = static_cast<std::int32_t>(i);
           const auto half = static_cast<std::int32_t>(n / 2);
           v.push_back(k < half ? k : 2 * half - k);
         }
         return v;
       }},
  };
  return kinds;
}

TEST(BuildSearchTree, BuildsTheDocumentedShapes) {
  struct Row {
    Values values;
    KeyOrder order;
    std::vector<std::int32_t> rootRightChain;  // values met by following right links from the root
    std::vector<std::int32_t> rootLeftChain;   // values met by following left links from the root
  };
  const KeyOrder tieRight{Value, Direction::Ascending, TieSide::TieRight};
  const KeyOrder tieLeft{Value, Direction::Ascending, TieSide::TieLeft};
  const KeyOrder tieReject{Value, Direction::Ascending, TieSide::TieReject};
  const KeyOrder descending{Value, Direction::Descending, TieSide::TieRight};
  const std::vector<Row> rows = {
      {{}, tieRight, {}, {}},
      {{2, 1, 3}, tieRight, {2, 3}, {2, 1}},
      {{5, 5, 5}, tieRight, {5, 5, 5}, {5}},
      {{5, 5, 5}, tieLeft, {5}, {5, 5, 5}},
      {{5, 5, 5}, tieReject, {5}, {5}},
      {{1, 2, 3}, descending, {1}, {1, 2, 3}},
      {{2, 2}, descending, {2, 2}, {2}},
  };
  for (const Row& row : rows) {
    Arena arena;
    const SearchTree built = buildSearchTree(arena, row.values, row.order);
    std::vector<std::int32_t> right, left;
    for (const Node* n = built.root; n != nullptr; n = n->right) right.push_back(n->val);
    for (const Node* n = built.root; n != nullptr; n = n->left) left.push_back(n->val);
    EXPECT_EQ(right, row.rootRightChain) << describe(row.order);
    EXPECT_EQ(left, row.rootLeftChain) << describe(row.order);
  }
}

// Many short inputs: every order, every kind.
TEST(BuildSearchTree, AgreesWithThePlainDescentOnShortInputs) {
  std::mt19937 rng(20240611);
  for (const KeyOrder& order : allOrders())
    for (const InputKind& kind : inputKinds())
      for (int trial = 0; trial < 30; ++trial) {
        const auto n = static_cast<std::size_t>(uniform(rng, 0, 200));
        const Values values = kind.make(n, rng);
        const std::string difference = compare(values, order);
        ASSERT_EQ(difference, "") << describe(order) << ", " << kind.name << ", " << n << " values";
      }
}

// Long enough inputs that every byte of the keys takes many values.
TEST(BuildSearchTree, AgreesWithThePlainDescentOnLongInputs) {
  std::mt19937 rng(7);
  for (const KeyOrder& order : allOrders())
    for (const InputKind& kind : inputKinds()) {
      const std::size_t n = order.keyRule.kind == KeyKind::Value ? 6000 : 3000;
      const std::string difference = compare(kind.make(n, rng), order);
      ASSERT_EQ(difference, "") << describe(order) << ", " << kind.name << ", " << n << " values";
    }
}

// Random input keeps the plain descent fast, so it can check a large tree.
TEST(BuildSearchTree, AgreesWithThePlainDescentOnALargeRandomInput) {
  std::mt19937 rng(99);
  const Values values = inputKinds()[0].make(200000, rng);
  const KeyOrder orders[] = {{Value, Direction::Ascending, TieSide::TieRight},
                             {Value, Direction::Ascending, TieSide::TieLeft},
                             {Value, Direction::Descending, TieSide::TieRight},
                             {Value, Direction::Descending, TieSide::TieReject}};
  for (const KeyOrder& order : orders) ASSERT_EQ(compare(values, order), "") << describe(order);
}

// A list long enough that the sort scatters it into buckets first
// (tree/rank_sort.h), whose tree the plain descent still checks quickly.
TEST(BuildSearchTree, AgreesWithThePlainDescentOnAListLongEnoughToBucket) {
  std::mt19937 rng(101);
  const Values values = inputKinds()[0].make(RankSortLimits{}.bucketsFrom + 1, rng);
  const KeyOrder order{Value, Direction::Ascending, TieSide::TieRight};
  ASSERT_EQ(compare(values, order), "") << describe(order);
}

// Strictly sorted input of any length is a chain; the plain descent would
// take quadratic time to check this, so the shape is checked directly.
TEST(BuildSearchTree, SortedInputBuildsAChain) {
  constexpr std::int32_t kCount = 200000;
  for (const Direction direction : {Direction::Ascending, Direction::Descending}) {
    Arena arena;
    Values values(kCount);
    for (std::int32_t i = 0; i < kCount; ++i) values[static_cast<std::size_t>(i)] = i;
    const SearchTree built = buildSearchTree(arena, values, {Value, direction, TieSide::TieRight});
    // Ascending input under an ascending order grows to the right, else to the left.
    std::int32_t expected = 0;
    const Node* n = built.root;
    for (; n != nullptr; ++expected) {
      ASSERT_EQ(n->val, expected);
      const Node* other = direction == Direction::Ascending ? n->left : n->right;
      ASSERT_EQ(other, nullptr) << "at " << expected;
      n = direction == Direction::Ascending ? n->right : n->left;
    }
    EXPECT_EQ(expected, kCount);
    // A chain is listed in pre-order from its root down: in in-order when it
    // grows to the right, in reverse when it grows to the left.
    const InOrderTree held = buildInOrderTree(values, {Value, direction, TieSide::TieRight});
    ASSERT_EQ(held.count, values.size());
    for (std::size_t i = 0; i < held.count; ++i) {
      const std::size_t place = direction == Direction::Ascending ? i : held.count - 1 - i;
      ASSERT_EQ(held.preOrder[i], place) << "at " << i;
      ASSERT_EQ(held.values[i], static_cast<std::int32_t>(place)) << "at " << i;
    }
  }
}

// A list that ends early, however it ends, gives the tree of the values read.
TEST(ReadSearchTree, AListCutShortGivesTheTreeOfTheValuesRead) {
  struct Row {
    std::string input;
    Values read;
    bool complete;
  };
  const std::vector<Row> rows = {
      {"5 3 1 4 1 5", {3, 1, 4, 1, 5}, true},
      {"2 7 8 9", {7, 8}, true},
      {"-2 5", {}, true},
      {"", {}, false},
      {"5 3 1 4", {3, 1, 4}, false},
      {"4 3 1 x 9", {3, 1}, false},
      {"4 3 1 -x 9", {3, 1}, false},
      {"3 2 9999999999 1", {2}, false},
  };
  for (const KeyOrder& order : {KeyOrder{Value, Direction::Ascending, TieSide::TieRight},
                                KeyOrder{Value, Direction::Descending, TieSide::TieRight}})
    for (const Row& row : rows) {
      Arena arena;
      Input in = inputFromString(row.input);
      const SearchTree built = readSearchTree(arena, in, order);
      Node* plain = nullptr;
      for (const std::int32_t v : row.read) dodaj(arena, &plain, v, order);
      EXPECT_EQ(firstDifference(plain, built.root), "") << treetest::quoted(row.input) << ", " << describe(order);
      EXPECT_EQ(built.records.size(), row.read.size()) << treetest::quoted(row.input);
      EXPECT_EQ(in.problem.empty(), row.complete) << treetest::quoted(row.input) << ": " << in.problem;
      for (const InOrderLinks links : {InOrderLinks::Without, InOrderLinks::With}) {
        Input again = inputFromString(row.input);
        EXPECT_EQ(inOrderDifference(plain, readInOrderTree(again, order, links)), "") << treetest::quoted(row.input);
      }
    }
}

}  // namespace

// A tree read from a list keeps its arrays on the pages chosen for them: the
// values in in-order (under the Value key, the list read's own pages) and the
// shape, each read in sequence, on small pages; the places, which a listing
// scatters into, on large ones. Read from lists around the edges of a large page's worth of
// values and of the list's doublings, it equals the tree built from the same
// values held in memory, array for array.
TEST(ReadInOrderTree, KeepsItsArraysOnTheirPagesAroundPageEdges) {
  constexpr std::size_t kValuesPerLargePage = kLargePage / sizeof(std::int32_t);
  std::mt19937 rng(5);
  for (const std::size_t count : {kValuesPerLargePage - 1, kValuesPerLargePage, kValuesPerLargePage + 1,
                                  2 * kValuesPerLargePage + 2, 3 * kValuesPerLargePage - 1}) {
    SCOPED_TRACE(std::to_string(count) + " values");
    Values values(count);
    // Few distinct values, so that ties and a deep tree are both met.
    for (std::int32_t& v : values) v = static_cast<std::int32_t>(rng() % 50000) - 25000;
    std::string list = std::to_string(count);
    for (const std::int32_t v : values) list += ' ' + std::to_string(v);
    for (const KeyOrder& order : {KeyOrder{Value, Direction::Ascending, TieSide::TieRight},
                                  KeyOrder{Value, Direction::Descending, TieSide::TieLeft},
                                  KeyOrder{digitSum(DigitSumRule::Signed), Direction::Ascending, TieSide::TieRight}}) {
      SCOPED_TRACE(describe(order));
      Input in = inputFromString(list);
      const InOrderTree read = readInOrderTree(in, order, InOrderLinks::With);
      const InOrderTree built = buildInOrderTree(values, order, InOrderLinks::With);
      ASSERT_EQ(read.count, built.count);
      for (std::size_t i = 0; i < read.count; ++i) {
        ASSERT_EQ(read.values[i], built.values[i]) << "at " << i;
        ASSERT_EQ(read.preOrder[i], built.preOrder[i]) << "at " << i;
        ASSERT_EQ(read.subtreeStart[i], built.subtreeStart[i]) << "at " << i;
        ASSERT_EQ(read.rightChild[i], built.rightChild[i]) << "at " << i;
      }
      EXPECT_EQ(read.preOrder.pages(), Pages::Large);
      EXPECT_EQ(read.values.pages(), Pages::Small);
      EXPECT_EQ(read.subtreeStart.pages(), Pages::Small);
      EXPECT_EQ(read.rightChild.pages(), Pages::Small);
    }
  }
}
