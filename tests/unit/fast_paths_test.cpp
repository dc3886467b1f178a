// The programs' fast ways to their trees, seen from outside. Every program's
// graph (--dot), which shows every record with its links and its factor or
// height, is the graph of the trees the plain insertions build, with the
// prefetch gate forced each way; and each program takes the fast path meant
// for its input (toolkit/fast/test_hooks.h counts the ways taken), which no check of
// a tree can see, since a path switched off builds the same trees.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "tests/support/gate_modes.h"
#include "tests/support/lists.h"
#include "tests/support/plain_graphs.h"
#include "tests/support/programs.h"
#include "tests/support/show.h"
#include "toolkit/fast/test_hooks.h"
#include "toolkit/run/program.h"

namespace {

using namespace treetest;
using tree::hooks::GateMode;
using tree::hooks::Taken;

class PlainGraph : public testing::TestWithParam<const tree::Program*> {};

std::vector<std::int32_t> sortedWithRepeats(std::mt19937& random, int count) {
  std::vector<std::int32_t> values = drawnValues(random, -1000, 1000, count);
  std::sort(values.begin(), values.end());
  return values;
}

TEST_P(PlainGraph, IsThePlainInsertionsGraphWithTheGateForcedEachWay) {
  const tree::Program& program = *GetParam();
  ASSERT_EQ(plain::missingReference(program), "");
  std::mt19937 random(31);
  // Lists long enough for full batches and deep trees, and the short random
  // lists of every kind.
  std::vector<std::vector<std::int32_t>> lists = {drawnValues(random, INT_MIN, INT_MAX, 3000),
                                                  sortedWithRepeats(random, 3000), drawnValues(random, -9, 9, 3000)};
  // Where repeats are turned away, few values drawn often enough for the
  // repeat filter to be built.
  if (program.order.tieSide == tree::TieSide::TieReject) lists.push_back(drawnValues(random, -500, 500, 20000));
  for (const auto& [listName, generate] : randomLists())
    for (int round = 0; round < 20; ++round) lists.push_back(generate(random));
  for (const ForcedGate& gate : kForcedGates) {
    SCOPED_TRACE(gate.name);
    const tree::hooks::ScopedGateMode forced(gate.mode);
    int failures = 0;
    for (const std::vector<std::int32_t>& values : lists) {
      const std::string input = listOf(program.form, values);
      const tree::RunResult run = tree::runInProcess(program, input, true);
      const std::string difference = describeDifference(plain::graphOf(program, values), run.out);
      EXPECT_EQ(difference, "") << "on " << quoted(input.substr(0, 200));
      EXPECT_EQ(run.status, program.normalStatus);
      EXPECT_EQ(run.err, "");
      if (!difference.empty() && ++failures == 3) return;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(AllPrograms, PlainGraph, testing::ValuesIn(allPrograms()), ProgramTestName{});

// The share of `values` that `program` inserted by `taken`, the gate forced to `mode`.
double takenShare(std::string_view name, const std::vector<std::int32_t>& values, GateMode mode, Taken taken) {
  const tree::Program* program = findProgram(name);
  if (program == nullptr) {
    ADD_FAILURE() << "no program " << name;
    return 0;
  }
  const tree::hooks::ScopedGateMode forced(mode);
  const tree::RunResult run = tree::runInProcess(*program, listOf(program->form, values));
  EXPECT_EQ(run.status, program->normalStatus) << name;
  return static_cast<double>(tree::hooks::witness[taken]) / static_cast<double>(values.size());
}

TEST(FastPaths, EachProgramTakesThePathMeantForItsInput) {
  std::mt19937 random(47);
  std::vector<std::int32_t> rising = drawnValues(random, INT_MIN, INT_MAX, 20000);
  std::sort(rising.begin(), rising.end());
  const std::vector<std::int32_t> scattered = drawnValues(random, INT_MIN, INT_MAX, 50000);
  // Digit sums of positive values: a few dozen keys, each with its finger.
  const std::vector<std::int32_t> fewKeys = drawnValues(random, 1, 1000000, 20000);
  // Under digit-avl-lastlevel's order a value below -9 is its own key.
  const std::vector<std::int32_t> ownKeys = drawnValues(random, INT_MIN, -200, 20000);
  // A thousand values drawn a hundred times each, past the first stretch's
  // worth, before the filter is built, turned away without a descent.
  const std::vector<std::int32_t> fewValues = drawnValues(random, 1, 1000, 100000);
  struct Row {
    const char* program;
    const char* list;
    const std::vector<std::int32_t>& values;
    GateMode mode;
    Taken taken;
    double leastShare;
  };
  const Row rows[] = {
      {"value-avl-traced", "rising", rising, GateMode::AlwaysLockstep, Taken::Spine, 0.95},
      {"value-avl-traced", "scattered", scattered, GateMode::AlwaysLockstep, Taken::PlannedWay, 0.9},
      {"value-avl-traced", "scattered", scattered, GateMode::AlwaysPlain, Taken::Descent, 0.9},
      {"value-avl-deepest", "rising", rising, GateMode::AlwaysPlain, Taken::Spine, 0.95},
      {"value-avl-deepest", "scattered", scattered, GateMode::AlwaysLockstep, Taken::PlannedWay, 0.9},
      {"value-avl-deepest", "scattered", scattered, GateMode::AlwaysPlain, Taken::Descent, 0.9},
      {"value-avl-deepest", "few values", fewValues, GateMode::AlwaysLockstep, Taken::KnownRepeat, 0.9},
      {"value-avl-deepest", "few values", fewValues, GateMode::AlwaysPlain, Taken::KnownRepeat, 0.9},
      {"digit-avl-lastlevel", "few keys", fewKeys, GateMode::Clock, Taken::Finger, 1.0},
      {"digit-avl-drawn", "few keys", fewKeys, GateMode::Clock, Taken::Finger, 1.0},
      {"digit-avl-leaves", "few keys", fewKeys, GateMode::Clock, Taken::Finger, 1.0},
      {"digit-avl-stages", "few keys", fewKeys, GateMode::Clock, Taken::Finger, 1.0},
      {"digit-avl-lastlevel", "own keys", ownKeys, GateMode::AlwaysLockstep, Taken::OwnKeyPlanned, 0.9},
  };
  for (const Row& row : rows) {
    EXPECT_GE(takenShare(row.program, row.values, row.mode, row.taken), row.leastShare)
        << row.program << " on " << row.list << ", " << nameOf(row.taken);
  }
  // Every program that builds an AVL tree gets there by a fast path.
  for (const tree::Program* program : allPrograms()) {
    if (program->builds != tree::Builds::BalanceAvl && program->builds != tree::Builds::HeightAvl) continue;
    EXPECT_TRUE(std::any_of(std::begin(rows), std::end(rows),
                            [program](const Row& row) { return row.program == program->name; }))
        << program->name
        << " builds an AVL tree: it needs a row in FastPaths (tests/unit/fast_paths_test.cpp) with the fast path it"
           " takes and on what input";
  }
}

}  // namespace
