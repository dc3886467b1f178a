// What the tests' regular expressions add to std::regex: groups read as
// text with whether they took part, the pieces between matches, and a
// literal text made into a pattern.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/pattern.h"
#include "tests/support/show.h"

namespace {

using namespace treetest;

TEST(Pattern, TellsAGroupThatTookNoPartFromAnEmptyOne) {
  const Pattern optional("(a)?(b*)(c)?");
  const Match found = optional.match("c");
  ASSERT_TRUE(found);
  EXPECT_EQ(found.str(), "c");
  EXPECT_FALSE(found.matched(1));
  EXPECT_EQ(found[1], "");
  EXPECT_TRUE(found.matched(2));
  EXPECT_EQ(found[2], "");
  EXPECT_TRUE(found.matched(3));
  EXPECT_EQ(found[3], "c");
  EXPECT_FALSE(found.matched(4)) << "no such group";
  // Matching nothing is no match; matching the empty text is one.
  EXPECT_FALSE(optional.match("x"));
  EXPECT_TRUE(optional.match(""));
}

TEST(Pattern, KeepsTheGroupsWhenTheTextIsGone) {
  const Pattern word("([a-z]+)");
  std::vector<Match> found = word.every(std::string("one two"));
  ASSERT_EQ(found.size(), 2U);
  EXPECT_EQ(found[0][1], "one");
  EXPECT_EQ(found[1][1], "two");
}

TEST(Pattern, SplitsKeepingEmptyPiecesButOneAfterTheLastMatch) {
  struct Row {
    std::string text;
    std::vector<std::string> pieces;
  };
  const std::vector<Row> rows = {
      {"", {""}},    {"a", {"a"}}, {"a;b", {"a", "b"}}, {";a", {"", "a"}}, {"a;;b", {"a", "", "b"}},
      {"a;", {"a"}}, {";", {""}},
  };
  const Pattern between(";");
  for (const Row& row : rows) EXPECT_EQ(between.split(row.text), row.pieces) << quoted(row.text);
}

TEST(Pattern, LiterallyMatchesTheTextAndNothingElse) {
  const std::string special = R"(^$\.*+?()[]{}|-)";
  EXPECT_TRUE(Pattern(literally(special)).match(special));
  EXPECT_TRUE(Pattern("[" + literally("a-c") + "]+").match("-ac"));
  EXPECT_FALSE(Pattern("[" + literally("a-c") + "]").match("b"));
  EXPECT_FALSE(Pattern(literally("a.c")).match("abc"));
}

}  // namespace
