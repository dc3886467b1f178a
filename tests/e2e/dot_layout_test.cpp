// The pictures as a reader sees them, read back from `dot -Tjson`: the tree
// after a rewrite stands wholly to the right of the tree before it, each
// title right above its tree, every number in a box is what the title says it
// is, value-avl-traced's levels are those of its trace lines, and every graph
// says in words what it shows, the stub's included.
//
// Built where dot was found when the build was configured, as the tests of
// dot_test.cpp are.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/json.h"
#include "tests/support/lists.h"
#include "tests/support/pattern.h"
#include "tests/support/process.h"
#include "tests/support/programs.h"
#include "tests/support/show.h"

namespace {

using namespace treetest;

class DotLayout : public testing::TestWithParam<const tree::Program*> {};

#ifdef TREE_DOT

// A record's box as dot placed it, in points (y grows upwards), with its
// label and its links read back from the edges.
struct Box {
  std::string label;
  double x = 0;
  double y = 0;
  double halfWidth = 0;
  double halfHeight = 0;
  int left = -1;  // numbers of the children, -1 for none
  int right = -1;
  int parent = -1;
};

// A title drawn as the head label of an edge into a record.
struct Title {
  std::string text;
  double x = 0;
  double y = 0;
  int root = -1;  // the record it stands over
};

struct Picture {
  std::string label;                       // the graph's own label
  double width = 0;                        // of the drawing, in points
  std::map<char, std::vector<Box>> trees;  // by the letter of the records' names
  std::map<char, Title> titles;            // by the letter of the tree they stand over
  std::map<char, std::string> bareTitles;  // titles that are nodes of their own (over an empty tree)
};

double number(const Json* value) { return value == nullptr ? 0 : std::stod(value->text); }

// "x,y" as dot writes a position.
std::pair<double, double> position(const Json* value) {
  const std::string text = value == nullptr ? "0,0" : value->text;
  const std::size_t comma = text.find(',');
  return {std::stod(text), std::stod(text.substr(comma + 1))};
}

// dot's layout of `graph`; fails the test where dot complains.
Picture layOut(const std::string& graph) {
  ProcessOptions options;
  options.input = graph;
  options.arguments = {"-Tjson"};
  const ProcessResult result = runProcess(TREE_DOT, options);
  EXPECT_EQ(result.status, 0) << "dot: " << treetest::quoted(result.err);
  EXPECT_EQ(result.err, "") << "for the graph " << treetest::quoted(graph.substr(0, 2000));
  const Json laid = parseJson(result.out);
  Picture picture;
  if (const Json* label = laid.find("label")) picture.label = label->text;
  if (const Json* box = laid.find("bb")) {
    const std::string text = box->text;  // "x0,y0,x1,y1"
    picture.width = std::stod(text.substr(text.find(',', text.find(',') + 1) + 1));
  }
  static const Pattern recordName("([ab])([0-9]+)");
  static const Pattern titleName("t([ab])");
  std::map<std::string, std::pair<char, int>> records;  // by _gvid
  std::map<std::string, char> titlePoints;              // by _gvid
  if (const Json* objects = laid.find("objects")) {
    for (const Json& object : objects->items) {
      if (object.find("pos") == nullptr) continue;  // a subgraph
      const std::string name = object.find("name")->text;
      const std::string gvid = object.find("_gvid")->text;
      if (const Match title = titleName.match(name)) {
        const char tree = title[1][0];
        const Json* shape = object.find("shape");
        if (shape != nullptr && shape->text == "plaintext")
          picture.bareTitles[tree] = object.find("label")->text;
        else
          titlePoints[gvid] = tree;
        continue;
      }
      const Match parts = recordName.match(name);
      if (!parts) continue;
      const char tree = parts[1][0];
      const auto at = static_cast<std::size_t>(std::stoul(parts[2]));
      std::vector<Box>& boxes = picture.trees[tree];
      if (boxes.size() <= at) boxes.resize(at + 1);
      Box& box = boxes[at];
      box.label = object.find("label")->text;
      std::tie(box.x, box.y) = position(object.find("pos"));
      box.halfWidth = number(object.find("width")) * 72 / 2;
      box.halfHeight = number(object.find("height")) * 72 / 2;
      records[gvid] = {tree, static_cast<int>(at)};
    }
  }
  if (const Json* edges = laid.find("edges")) {
    for (const Json& edge : edges->items) {
      const auto head = records.find(edge.find("head")->text);
      if (head == records.end()) continue;
      const std::string tail = edge.find("tail")->text;
      if (const auto point = titlePoints.find(tail); point != titlePoints.end()) {
        Title& title = picture.titles[point->second];
        EXPECT_EQ(head->second.first, point->second) << "a title over another tree";
        title.text = edge.find("headlabel") != nullptr ? edge.find("headlabel")->text : "";
        std::tie(title.x, title.y) = position(edge.find("head_lp"));
        title.root = head->second.second;
        continue;
      }
      const auto from = records.find(tail);
      if (from == records.end() || from->second.first != head->second.first) continue;
      std::vector<Box>& boxes = picture.trees[from->second.first];
      Box& parent = boxes[static_cast<std::size_t>(from->second.second)];
      Box& child = boxes[static_cast<std::size_t>(head->second.second)];
      (head->second.second < from->second.second ? parent.left : parent.right) = head->second.second;
      child.parent = from->second.second;
    }
  }
  return picture;
}

// The number of the record that no link leads to, or -1.
int rootOf(const std::vector<Box>& boxes) {
  const auto root = std::find_if(boxes.begin(), boxes.end(), [](const Box& b) { return b.parent == -1; });
  return root == boxes.end() ? -1 : static_cast<int>(root - boxes.begin());
}

std::string graphOf(const tree::Program& program, const std::vector<std::int32_t>& values) {
  const tree::RunResult run = tree::runInProcess(program, listOf(program.form, values), true);
  EXPECT_EQ(run.status, program.normalStatus) << run.err;
  return run.out;
}

// Lists that make every kind of shape: random ones with repeats, sorted both
// ways (chains), and zigzags (every subtree leaning over its ancestors).
std::vector<std::vector<std::int32_t>> shapes(std::mt19937& random, int count) {
  std::vector<std::int32_t> drawn = drawnValues(random, -40, 40, count);
  std::vector<std::vector<std::int32_t>> lists{drawn};
  std::sort(drawn.begin(), drawn.end());
  lists.push_back(drawn);
  lists.emplace_back(drawn.rbegin(), drawn.rend());
  std::vector<std::int32_t> zigzag;
  for (int low = 1, high = count; low <= high; ++low, --high) {
    zigzag.push_back(low);
    if (low != high) zigzag.push_back(high);
  }
  lists.push_back(zigzag);
  return lists;
}

// Every box of the tree after the rewrite lies to the right of every box of
// the tree before it, at every size from 2 to 30 and larger, in any order.
TEST_P(DotLayout, TheTreeAfterTheRewriteStandsRightOfTheTreeBefore) {
  const tree::Program& program = *GetParam();
  if (layOut(graphOf(program, {2, 1, 3})).trees.count('b') == 0) GTEST_SKIP() << "one tree, no rewrite";
  std::mt19937 random(23);
  std::vector<std::vector<std::int32_t>> lists;
  for (int count = 2; count <= 30; ++count) {
    const std::vector<std::vector<std::int32_t>> made = shapes(random, count);
    // Every size in random order, every fourth one in each other shape too.
    lists.insert(lists.end(), made.begin(), count % 4 == 2 ? made.end() : made.begin() + 1);
  }
  for (const std::vector<std::int32_t>& big : shapes(random, 150)) lists.push_back(big);
  for (const std::vector<std::int32_t>& values : lists) {
    const std::string graph = graphOf(program, values);
    SCOPED_TRACE("input " + treetest::quoted(listOf(program.form, values)));
    const Picture picture = layOut(graph);
    ASSERT_EQ(picture.trees.count('a') + picture.trees.count('b'), 2U);
    double beforeRight = -1e9;
    for (const Box& box : picture.trees.at('a')) beforeRight = std::max(beforeRight, box.x + box.halfWidth);
    double afterLeft = 1e9;
    for (const Box& box : picture.trees.at('b')) afterLeft = std::min(afterLeft, box.x - box.halfWidth);
    EXPECT_LT(beforeRight, afterLeft) << "the trees share columns";
  }
}

// A title sits right above the root of its tree, centred on it, with no row
// of its own between: its text starts less than half the gap between two
// levels (the 36 points of dot's ranksep) above the root's box.
TEST_P(DotLayout, EachTitleStandsRightAboveItsTree) {
  const tree::Program& program = *GetParam();
  std::mt19937 random(29);
  for (const int count : {1, 2, 9, 60}) {
    const std::vector<std::int32_t> values = drawnValues(random, -300, 300, count);
    SCOPED_TRACE("input " + treetest::quoted(listOf(program.form, values)));
    const Picture picture = layOut(graphOf(program, values));
    if (picture.trees.count('b') != 0) {
      EXPECT_EQ(picture.titles.count('a'), 1U) << "no title over the tree before";
      EXPECT_EQ(picture.titles.count('b'), 1U) << "no title over the tree after";
    }
    for (const auto& [name, title] : picture.titles) {
      SCOPED_TRACE(std::string("the title ") + treetest::quoted(title.text));
      const std::vector<Box>& tree = picture.trees.at(name);
      ASSERT_EQ(title.root, rootOf(tree)) << "the title stands over another record than the root";
      const Box& root = tree[static_cast<std::size_t>(title.root)];
      // dot hands the label back as written, a line break as the two characters \n.
      double lines = 1;
      for (std::size_t at = 0; (at = title.text.find("\\n", at)) != std::string::npos; at += 2) ++lines;
      // The text's half height: a line of dot's default 14-point font is about 17 points.
      const double bottom = title.y - 8.5 * lines;
      const double top = root.y + root.halfHeight;
      EXPECT_NEAR(title.x, root.x, 0.5) << "not centred over the root";
      EXPECT_GE(bottom, top - 1) << "the title runs into the root's box";
      EXPECT_LT(bottom - top, 18) << "a gap stands between the title and its tree";
    }
  }
}

// A record's label, read: the value, the key after " · ", `bal=` or `h=`, and `level N`.
struct Shown {
  std::int32_t value = 0;
  std::optional<std::int32_t> key;
  std::optional<std::string> bal;  // as written, its sign included
  std::optional<int> h;
  std::optional<int> level;
};

Shown readLabel(const std::string& label) {
  static const Pattern form(
      "(-?[0-9]+)(?: \u00b7 (-?[0-9]+))?(?:\\\\nbal=([-+]?[0-9]+))?(?:\\\\nh=([0-9]+))?(?:\\\\nlevel ([0-9]+))?");
  const Match parts = form.match(label);
  Shown shown;
  if (!parts) {
    ADD_FAILURE() << "a label of another form: " << treetest::quoted(label);
    return shown;
  }
  shown.value = static_cast<std::int32_t>(std::stol(parts[1]));
  if (parts.matched(2)) shown.key = static_cast<std::int32_t>(std::stol(parts[2]));
  if (parts.matched(3)) shown.bal = parts[3];
  if (parts.matched(4)) shown.h = std::stoi(parts[4]);
  if (parts.matched(5)) shown.level = std::stoi(parts[5]);
  return shown;
}

// The height of every subtree of `tree` (a leaf's is 1), from the links.
std::vector<int> heights(const std::vector<Box>& tree) {
  std::vector<int> height(tree.size(), 0);
  // Breadth first from the root, then back: every child before its parent.
  std::vector<int> order;
  const int root = rootOf(tree);
  if (root == -1) return height;
  order.push_back(root);
  for (std::size_t i = 0; i < order.size(); ++i) {
    const Box& box = tree[static_cast<std::size_t>(order[i])];
    for (const int child : {box.left, box.right})
      if (child != -1) order.push_back(child);
  }
  for (auto at = order.rbegin(); at != order.rend(); ++at) {
    const Box& box = tree[static_cast<std::size_t>(*at)];
    const int left = box.left == -1 ? 0 : height[static_cast<std::size_t>(box.left)];
    const int right = box.right == -1 ? 0 : height[static_cast<std::size_t>(box.right)];
    height[static_cast<std::size_t>(*at)] = 1 + std::max(left, right);
  }
  return height;
}

// Each number beside a value is what the title over the tree says it is:
// `bal` the right height minus the left one, with the sign of a leaning
// node, `h` the height, `level` counted from the bottom; and a title names
// every kind of number the boxes show.
TEST_P(DotLayout, EveryNumberInABoxIsWhatTheTitleSays) {
  const tree::Program& program = *GetParam();
  std::mt19937 random(31);
  for (const int count : {1, 3, 12, 80}) {
    for (const std::vector<std::int32_t>& values : {drawnValues(random, -500, 500, count), shapes(random, count)[1]}) {
      SCOPED_TRACE("input " + treetest::quoted(listOf(program.form, values)));
      const Picture picture = layOut(graphOf(program, values));
      for (const auto& [name, tree] : picture.trees) {
        const std::vector<int> height = heights(tree);
        const int root = rootOf(tree);
        ASSERT_NE(root, -1);
        const int treeHeight = height[static_cast<std::size_t>(root)];
        bool keys = false;
        bool bals = false;
        bool hs = false;
        bool levels = false;
        for (std::size_t i = 0; i < tree.size(); ++i) {
          const Shown shown = readLabel(tree[i].label);
          const int left = tree[i].left == -1 ? 0 : height[static_cast<std::size_t>(tree[i].left)];
          const int right = tree[i].right == -1 ? 0 : height[static_cast<std::size_t>(tree[i].right)];
          keys = keys || shown.key.has_value();
          if (shown.bal) {
            bals = true;
            const int bal = right - left;
            std::string signedBal = bal > 0 ? "+" : "";  // appended, as GCC's -O3 misreads "+" + string&&
            signedBal += std::to_string(bal);
            EXPECT_EQ(*shown.bal, signedBal) << "record " << i;
          }
          if (shown.h) {
            hs = true;
            EXPECT_EQ(*shown.h, height[i]) << "record " << i;
          }
          if (shown.level) {
            levels = true;
            int depth = 1;
            for (int at = static_cast<int>(i); tree[static_cast<std::size_t>(at)].parent != -1; ++depth)
              at = tree[static_cast<std::size_t>(at)].parent;
            EXPECT_EQ(*shown.level, treeHeight - depth + 1) << "record " << i;
          }
        }
        const std::string title = picture.titles.count(name) != 0 ? picture.titles.at(name).text : "";
        SCOPED_TRACE("the title " + treetest::quoted(title));
        EXPECT_EQ(keys, title.find("value \u00b7 key, its digit sum") != std::string::npos);
        EXPECT_EQ(bals, title.find("bal: right height minus left height") != std::string::npos);
        EXPECT_EQ(hs, title.find("h: height, a leaf's being 1") != std::string::npos);
        EXPECT_EQ(levels, title.find("level: as the trace lines count it, 1 on the last level") != std::string::npos);
      }
    }
  }
}

// Every graph says in words what it shows: a rewrite what became of every
// value, a sum what it adds up, the stub that it builds nothing; and over an
// empty tree its title says that it has no values.
TEST_P(DotLayout, EveryGraphSaysWhatItShows) {
  const tree::Program& program = *GetParam();
  const Picture picture = layOut(graphOf(program, {5, 3, 8, 1}));
  const Picture empty = layOut(graphOf(program, {}));
  if (picture.trees.empty()) {
    EXPECT_NE(picture.label.find("builds no tree"), std::string::npos) << treetest::quoted(picture.label);
    EXPECT_GT(picture.width, 100) << "the picture is all but empty";
    EXPECT_EQ(empty.label, picture.label);
    return;
  }
  if (picture.trees.count('b') != 0) {
    EXPECT_TRUE(picture.label.starts_with("each value replaced by ")) << treetest::quoted(picture.label);
    EXPECT_EQ(empty.bareTitles, (std::map<char, std::string>{{'a', "before\\nno values"}, {'b', "after\\nno values"}}));
  } else {
    EXPECT_EQ(empty.bareTitles, (std::map<char, std::string>{{'a', "no values"}}));
  }
  EXPECT_EQ(empty.label, picture.label.substr(0, picture.label.find(':')) +
                             (picture.label.find(':') == std::string::npos ? "" : ": 0"));
}

// value-avl-traced's picture shows each record's level as its trace line
// gives it: "dubina - LEVEL, broj - VALUE", one per record in pre-order.
TEST(DotLevels, AreTheLevelsOfTheTraceLines) {
  const tree::Program& program = *findProgram("value-avl-traced");
  std::mt19937 random(37);
  for (const int count : {1, 2, 7, 40, 300}) {
    const std::vector<std::int32_t> values = drawnValues(random, -200, 200, count);
    SCOPED_TRACE("input " + treetest::quoted(listOf(program.form, values)));
    const std::string usual = tree::runInProcess(program, listOf(program.form, values)).out;
    static const Pattern traceLine("dubina - ([0-9]+), broj - (-?[0-9]+)\n");
    std::vector<std::pair<int, std::int32_t>> traced;
    for (const Match& line : traceLine.every(usual))
      traced.emplace_back(std::stoi(line[1]), static_cast<std::int32_t>(std::stol(line[2])));

    const Picture picture = layOut(graphOf(program, values));
    const std::vector<Box>& tree = picture.trees.at('a');
    std::vector<std::pair<int, std::int32_t>> shown;
    std::vector<int> path{rootOf(tree)};
    while (!path.empty()) {  // pre-order: a record, then its left subtree, then its right
      const int at = path.back();
      path.pop_back();
      if (at == -1) continue;
      const Box& box = tree[static_cast<std::size_t>(at)];
      const Shown label = readLabel(box.label);
      shown.emplace_back(label.level.value_or(0), label.value);
      path.push_back(box.right);
      path.push_back(box.left);
    }
    EXPECT_EQ(shown, traced);
  }
}

#else

TEST_P(DotLayout, LeftOutWithoutDot) { GTEST_SKIP() << "dot was not found when the build was configured"; }

#endif

INSTANTIATE_TEST_SUITE_P(AllPrograms, DotLayout, testing::ValuesIn(allPrograms()), ProgramTestName{});

}  // namespace
