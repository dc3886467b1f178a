// The sideways drawing, on trees of all three record kinds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/show.h"
#include "toolkit/show/draw.h"
#include "toolkit/tree/node.h"

namespace {

using namespace tree;

// No list in these tests repeats a value, so the tie side never decides where a key goes; only the
// ascending order shapes the trees.
constexpr KeyOrder kAscending{Value, Direction::Ascending, TieSide::TieRight};
constexpr DrawStyle kSpacesNewline{IndentUnit::FourSpaces, KeyEnd::KeyNewline};
constexpr DrawStyle kSpacesInline{IndentUnit::FourSpaces, KeyEnd::KeyNoNewline};
constexpr DrawStyle kTabNewline{IndentUnit::Tab, KeyEnd::KeyNewline};
constexpr DrawStyle kTabInline{IndentUnit::Tab, KeyEnd::KeyNoNewline};

template <class Record>
std::string drawn(const Record* root, DrawStyle style, std::int32_t depth = 0) {
  Output out = outputToString();
  vizuelniPrikaz(out, root, depth, style);
  flush(out);
  return out.collected;
}

std::string drawnFrom(const std::vector<std::int32_t>& values, DrawStyle style) {
  Arena arena;
  Node* root = nullptr;
  // dodaj returns the root to go on with, so the result must be stored each time: the first
  // insertion replaces the null root. An empty list leaves it null, which draws as a single "~".
  for (const std::int32_t v : values) root = dodaj(arena, root, v, kAscending);
  return drawn(root, style);
}

TEST(VizuelniPrikaz, RightSubtreeAboveLeftBelowInEveryStyle) {
  struct Row {
    std::vector<std::int32_t> values;
    DrawStyle style;
    std::string expected;
  };
  // An empty link is drawn as "~" one level deeper than its parent. With the inline key end,
  // whatever is drawn next continues the key's line. In the list 5, 3, 4, 2 the root's line
  // therefore ends in three tabs and "~": that is the empty right link of 4, the first thing drawn
  // in the left subtree.
  const std::vector<Row> rows = {
      {{2, 1, 3}, kSpacesNewline, "        ~\n    3\n        ~\n2\n        ~\n    1\n        ~\n"},
      {{2, 1, 3}, kTabInline, "\t\t~\n\t3\t\t~\n2\t\t~\n\t1\t\t~\n"},
      {{5, 3, 4, 2}, kTabInline, "\t~\n5\t\t\t~\n\t\t4\t\t\t~\n\t3\t\t\t~\n\t\t2\t\t\t~\n"},
      {{5, 3, 8, 4},
       kSpacesInline,
       "        ~\n    8        ~\n5            ~\n        4            ~\n    3        ~\n"},
      {{7}, kTabNewline, "\t~\n7\n\t~\n"},
      {{7}, kTabInline, "\t~\n7\t~\n"},
      {{}, kTabInline, "~\n"},
      {{}, kSpacesNewline, "~\n"},
      {{-4}, kSpacesNewline, "    ~\n-4\n    ~\n"},
      {{-2147483647 - 1}, kTabNewline, "\t~\n-2147483648\n\t~\n"},
  };
  for (const Row& row : rows) {
    const std::string actual = drawnFrom(row.values, row.style);
    EXPECT_EQ(treetest::describeDifference(row.expected, actual), "");
  }
}

TEST(VizuelniPrikaz, StartsAtTheGivenDepth) {
  const Node leaf{9, nullptr, nullptr};
  EXPECT_EQ(drawn(&leaf, kTabNewline, 2), "\t\t\t~\n\t\t9\n\t\t\t~\n");
  // Record can't be deduced from a bare nullptr, so it is named here.
  EXPECT_EQ(drawn<Node>(nullptr, kSpacesNewline, 1), "    ~\n");
}

TEST(VizuelniPrikaz, DrawsEveryRecordKind) {
  // The same shape, 2 over 1 and 3, in each record; only val and links count.
  BalanceNode b1{1, 5, nullptr, nullptr}, b3{3, -7, nullptr, nullptr}, b2{2, 0, &b1, &b3};
  HeightNode h1{1, 1, 0, nullptr, nullptr}, h3{3, 1, 0, nullptr, nullptr}, h2{2, 2, 0, &h1, &h3};
  const std::string expected = "\t\t~\n\t3\t\t~\n2\t\t~\n\t1\t\t~\n";
  EXPECT_EQ(drawn(&b2, kTabInline), expected);
  EXPECT_EQ(drawn(&h2, kTabInline), expected);
}

TEST(VizuelniPrikaz, LineCountsFollowTheStyle) {
  const std::vector<std::int32_t> values = {50, 20, 80, 10, 30, 70, 90, 25, 27, 26};
  const auto lines = [](const std::string& text) { return std::count(text.begin(), text.end(), '\n'); };
  // A binary tree of n keys has n + 1 empty links, each ending one line. Ten keys give 11 such
  // lines, and the newline style adds one per key, making 21.
  EXPECT_EQ(lines(drawnFrom(values, kTabNewline)), 2 * 10 + 1);
  EXPECT_EQ(lines(drawnFrom(values, kTabInline)), 10 + 1);
}

TEST(Razmak, WritesWholeLevels) {
  Output out = outputToString();
  // All four calls append to the same output: three tabs, then two levels of four spaces. Depths
  // of zero and below must add nothing.
  razmak(out, 3, IndentUnit::Tab);
  razmak(out, 2, IndentUnit::FourSpaces);
  razmak(out, 0, IndentUnit::Tab);
  razmak(out, -5, IndentUnit::FourSpaces);
  flush(out);
  EXPECT_EQ(out.collected, "\t\t\t        ");
}

}  // namespace
