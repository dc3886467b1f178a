// The graphs of --dot as Graphviz's own dot reads and lays them out: it
// accepts the graph of every row of the tables, and on random lists its
// layout shows each tree as it is, left and right and in order, with exactly
// the records filled that the program's sum is taken over.
//
// Built where dot was found when the build was configured, and then dot must
// run; elsewhere the tests say that they were left out.
#include <gtest/gtest.h>

#include <unistd.h>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/cases.h"
#include "tests/support/json.h"
#include "tests/support/lists.h"
#include "tests/support/pattern.h"
#include "tests/support/process.h"
#include "tests/support/programs.h"
#include "tests/support/show.h"
#include "toolkit/tree/arith.h"

namespace {

using namespace treetest;

class DotGraph : public testing::TestWithParam<const tree::Program*> {};

#ifdef TREE_DOT

// dot's output for `graph` in `format`; fails the test when dot complains.
std::string runDot(const std::string& graph, const std::string& format) {
  ProcessOptions options;
  options.input = graph;
  options.arguments = {"-T" + format};
  const ProcessResult result = runProcess(TREE_DOT, options);
  EXPECT_EQ(result.status, 0) << "dot: " << treetest::quoted(result.err);
  EXPECT_EQ(result.err, "") << "for the graph " << treetest::quoted(graph.substr(0, 2000));
  return result.out;
}

TEST_P(DotGraph, DotAcceptsTheGraphOfEveryTableRow) {
  const tree::Program& program = *GetParam();
  int rows = 0;
  for (const Case& c : loadCases(TREE_CASES_DIR)) {
    if (c.program != program.name) continue;
    SCOPED_TRACE(c.file + ":" + std::to_string(c.line));
    const tree::RunResult run = tree::runInProcess(program, c.input, true);
    runDot(run.out, "svg");
    ++rows;
  }
  EXPECT_GT(rows, 0);
}

// What a program's graph shows, as its record tells.
struct Shown {
  int trees;               // 2 for before and after, 1, or 0
  bool searchTree;         // in-order is the order of the keys
  bool descending;         // ... from the greatest down
  bool distinct;           // a repeated value is not a record
  tree::DotMarks marks;    // the records filled in, and summed
  std::string_view title;  // the graph's label for the sum
};

Shown shownBy(const tree::Program& program) {
  const bool built = program.builds != tree::Builds::Nothing;
  return {.trees = !built             ? 0
                   : program.rewrites ? 2
                                      : 1,
          .searchTree = built && program.builds != tree::Builds::OwnRule,
          .descending = program.order.direction == tree::Direction::Descending,
          .distinct = program.order.tieSide == tree::TieSide::TieReject,
          .marks = program.sum,
          .title = program.title};
}

struct Record {
  std::int32_t value = 0;
  std::int32_t key = 0;
  double x = 0;
  bool filled = false;
  int left = -1;  // numbers of the children, -1 for none
  int right = -1;
  int parent = -1;
};

// The first integer of a label and the one after " · " (the key), or the value again.
void readLabel(const std::string& label, Record& record) {
  record.value = static_cast<std::int32_t>(std::stol(label));
  const std::size_t dot = label.find("\u00b7");
  record.key = dot == std::string::npos ? record.value : static_cast<std::int32_t>(std::stol(label.substr(dot + 2)));
}

// The records of each tree (by the letter of its node names) as dot laid them out.
std::map<char, std::vector<Record>> layout(const Json& graph) {
  std::map<char, std::vector<Record>> trees;
  std::map<std::string, std::pair<char, int>> byGvid;
  const Pattern recordName("([ab])([0-9]+)");
  const Json* objects = graph.find("objects");
  if (objects == nullptr) return trees;
  for (const Json& object : objects->items) {
    if (object.find("pos") == nullptr) continue;  // a subgraph
    const std::string name = object.find("name")->text;
    const Match parts = recordName.match(name);
    if (!parts) continue;
    const char tree = parts[1][0];
    const auto number = static_cast<std::size_t>(std::stoul(parts[2]));
    std::vector<Record>& records = trees[tree];
    if (records.size() <= number) records.resize(number + 1);
    Record& record = records[number];
    readLabel(object.find("label")->text, record);
    record.x = std::stod(object.find("pos")->text);
    const Json* style = object.find("style");
    record.filled = style != nullptr && style->text == "filled";
    byGvid[object.find("_gvid")->text] = {tree, static_cast<int>(number)};
  }
  const Json* edges = graph.find("edges");
  if (edges == nullptr) return trees;
  for (const Json& edge : edges->items) {
    const auto tail = byGvid.find(edge.find("tail")->text);
    const auto head = byGvid.find(edge.find("head")->text);
    if (tail == byGvid.end() || head == byGvid.end()) continue;
    EXPECT_EQ(edge.find("style"), nullptr) << "a link between records is hidden";
    EXPECT_EQ(tail->second.first, head->second.first) << "a link between two trees";
    std::vector<Record>& records = trees[tail->second.first];
    Record& parent = records[static_cast<std::size_t>(tail->second.second)];
    Record& child = records[static_cast<std::size_t>(head->second.second)];
    const bool onTheLeft = head->second.second < tail->second.second;
    int& link = onTheLeft ? parent.left : parent.right;
    EXPECT_EQ(link, -1) << "two children on one side";
    EXPECT_EQ(child.parent, -1) << "two parents";
    link = head->second.second;
    child.parent = tail->second.second;
  }
  return trees;
}

// The numbers of the tree's records in in-order, walked along its links, with
// each record's level.
std::vector<int> inOrder(const std::vector<Record>& records, int root, std::vector<int>& level) {
  std::vector<int> order;
  std::vector<int> path;
  level.assign(records.size(), 0);
  int node = root;
  int depth = 1;
  for (;;) {
    for (; node != -1; node = records[static_cast<std::size_t>(node)].left, ++depth) {
      level[static_cast<std::size_t>(node)] = depth;
      path.push_back(node);
    }
    if (path.empty()) return order;
    node = path.back();
    path.pop_back();
    order.push_back(node);
    depth = level[static_cast<std::size_t>(node)] + 1;
    node = records[static_cast<std::size_t>(node)].right;
  }
}

// A random list with repeats, negative values and keys of every size.
std::vector<std::int32_t> randomValues(std::mt19937& random, int count) {
  std::uniform_int_distribution<std::int32_t> small(-60, 400);
  std::uniform_int_distribution<std::int32_t> large(-2'000'000'000, 2'000'000'000);
  std::vector<std::int32_t> values;
  while (static_cast<int>(values.size()) < count) {
    const std::int32_t v = random() % 5 == 0 ? large(random) : small(random);
    if (v != 0) values.push_back(v);
  }
  return values;
}

// The last integer the usual run prints: the number the program's sum gave.
std::int32_t lastNumber(const std::string& text) {
  const Pattern number("-?[0-9]+");
  std::string last;
  for (const Match& found : number.every(text)) last = found.str();
  return static_cast<std::int32_t>(std::stol(last));
}

// 1, count, 2, count - 1, ...: a search tree that zigzags all the way down,
// where every node's subtree would drift over its ancestors.
std::vector<std::int32_t> zigzag(int count) {
  std::vector<std::int32_t> values;
  for (int low = 1, high = count; low <= high; ++low, --high) {
    values.push_back(low);
    if (low != high) values.push_back(high);
  }
  return values;
}

TEST_P(DotGraph, LayoutShowsEachTreeInOrderWithItsSumFilled) {
  const tree::Program& program = *GetParam();
  const Shown shown = shownBy(program);
  std::mt19937 random(17);
  for (const int count : {1, 2, 7, 60, 150, 300, -200}) {
    const std::vector<std::int32_t> values = count < 0 ? zigzag(-count) : randomValues(random, count);
    const std::string input = listOf(program.form, values);
    SCOPED_TRACE("input " + treetest::quoted(input));
    const tree::RunResult usual = tree::runInProcess(program, input);
    const tree::RunResult graph = tree::runInProcess(program, input, true);
    ASSERT_EQ(graph.status, usual.status);
    ASSERT_EQ(graph.err, usual.err);
    const Json laidOut = parseJson(runDot(graph.out, "json"));

    std::size_t records = values.size();
    if (shown.distinct) records = std::set<std::int32_t>(values.begin(), values.end()).size();
    std::size_t visible = 0;
    if (const Json* objects = laidOut.find("objects")) {
      for (const Json& object : objects->items) {
        const Json* style = object.find("style");
        const Json* shape = object.find("shape");
        if (object.find("pos") != nullptr && (style == nullptr || style->text != "invis") &&
            (shape == nullptr || shape->text != "plaintext"))
          ++visible;
      }
    }
    EXPECT_EQ(visible, records * static_cast<std::size_t>(shown.trees)) << "visible nodes";

    const std::map<char, std::vector<Record>> trees = layout(laidOut);
    ASSERT_EQ(trees.size(), static_cast<std::size_t>(shown.trees));
    for (const auto& [name, tree] : trees) {
      SCOPED_TRACE(std::string("tree ") + name);
      ASSERT_EQ(tree.size(), records);
      const auto root = std::find_if(tree.begin(), tree.end(), [](const Record& r) { return r.parent == -1; });
      ASSERT_NE(root, tree.end());
      ASSERT_EQ(std::count_if(tree.begin(), tree.end(), [](const Record& r) { return r.parent == -1; }), 1);
      std::vector<int> level;
      const std::vector<int> order = inOrder(tree, static_cast<int>(root - tree.begin()), level);
      ASSERT_EQ(order.size(), tree.size()) << "not every record hangs from the root";
      const int height = *std::max_element(level.begin(), level.end());
      std::int32_t sum = 0;
      for (std::size_t i = 0; i < order.size(); ++i) {
        ASSERT_EQ(order[i], static_cast<int>(i)) << "the names are not the in-order";
        const Record& record = tree[i];
        if (i > 0) {
          EXPECT_LT(tree[i - 1].x, record.x) << "record " << i << " is not right of the one before it";
        }
        if (record.left != -1) {
          EXPECT_LT(tree[static_cast<std::size_t>(record.left)].x, record.x) << "left child of " << i;
        }
        if (record.right != -1) {
          EXPECT_GT(tree[static_cast<std::size_t>(record.right)].x, record.x) << "right child of " << i;
        }
        if (shown.searchTree && name == 'a' && i > 0) {
          const std::int32_t before = tree[i - 1].key;
          EXPECT_TRUE(shown.descending ? before >= record.key : before <= record.key) << "keys out of order at " << i;
        }
        const bool leaf = record.left == -1 && record.right == -1;
        const bool summed = (shown.marks == tree::DotMarks::LastLevel && level[i] == height) ||
                            (shown.marks == tree::DotMarks::Leaves && leaf);
        EXPECT_EQ(record.filled, summed) << "record " << i;
        if (summed) sum = tree::wrappingAdd(sum, record.value);
      }
      if (shown.marks != tree::DotMarks::None) {
        ASSERT_NE(laidOut.find("label"), nullptr) << "no label with the sum";
        EXPECT_EQ(laidOut.find("label")->text, std::string(shown.title) + ": " + std::to_string(sum));
        EXPECT_EQ(sum, lastNumber(usual.out)) << "the program prints another sum";
      }
    }
    if (shown.trees == 2) {
      // The rewrite changes values, never links.
      const std::vector<Record>& before = trees.at('a');
      const std::vector<Record>& after = trees.at('b');
      for (std::size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(before[i].left, after[i].left);
        EXPECT_EQ(before[i].right, after[i].right);
      }
    }
  }
}

// The stream of --steps --dot, a graph per line of --steps (and the
// rewrite's graph after them), as Graphviz's own tools take it: dot lays out
// every graph, and `dot -Tsvg -O FILE`, the way README and --help give to a
// picture per step, makes one file for each, FILE.svg, FILE.2.svg and on.
TEST_P(DotGraph, EveryStepOfTheStreamIsAPictureOfItsOwn) {
  const tree::Program& program = *GetParam();
  std::mt19937 random(26);
  for (const std::vector<std::int32_t>& values : {std::vector<std::int32_t>{5, 2, 8, 1, 4, 3, 5},
                                                  drawnValues(random, -60, 60, 25), std::vector<std::int32_t>{}}) {
    const std::string input = listOf(program.form, values);
    SCOPED_TRACE(quoted(input));
    const tree::RunResult lines = tree::runInProcess(program, input, tree::Shown{.steps = true});
    const tree::RunResult stream = tree::runInProcess(program, input, tree::Shown{.dot = true, .steps = true});
    ASSERT_EQ(stream.status, program.normalStatus) << quoted(stream.err);
    const auto count = [](const std::string& text, const std::string& start) {
      std::size_t found = 0;
      for (std::size_t at = text.find(start); at != std::string::npos; at = text.find(start, at + 1)) ++found;
      return found;
    };
    // A line per value; then, for a program that rewrites its tree, a line
    // per record, and one graph, before and after.
    const std::size_t steps = program.builds == tree::Builds::Nothing ? 0 : values.size();
    const std::size_t rewrites = program.rewrites ? 1 : 0;
    ASSERT_EQ(count(lines.out, "\n"), steps * (1 + rewrites));
    const std::size_t graphs = steps + rewrites;
    EXPECT_EQ(count(stream.out, "digraph "), graphs);
    EXPECT_EQ(count(runDot(stream.out, "svg"), "<svg "), graphs) << "dot lays out each graph";
    std::string folder = testing::TempDir() + "steps-XXXXXX";
    ASSERT_NE(mkdtemp(folder.data()), nullptr);
    {
      std::ofstream file(folder + "/steps.dot");
      file << stream.out;
    }
    ProcessOptions options;
    options.arguments = {"-Tsvg", "-O", folder + "/steps.dot"};
    const ProcessResult made = runProcess(TREE_DOT, options);
    EXPECT_EQ(made.status, 0) << quoted(made.err);
    for (std::size_t i = 1; i <= graphs + 1; ++i) {
      // dot -O names the first picture steps.dot.svg, the next steps.dot.2.svg.
      std::string name = folder + "/steps.dot";
      if (i > 1) name += '.' + std::to_string(i);
      name += ".svg";
      EXPECT_EQ(std::ifstream(name).good(), i <= graphs) << name;
      std::remove(name.c_str());
    }
    std::remove((folder + "/steps.dot").c_str());
    ::rmdir(folder.c_str());
  }
}

#else

TEST_P(DotGraph, LeftOutWithoutDot) { GTEST_SKIP() << "dot was not found when the build was configured"; }

#endif

INSTANTIATE_TEST_SUITE_P(AllPrograms, DotGraph, testing::ValuesIn(allPrograms()), ProgramTestName{});

}  // namespace
