/*
 * Three layers check programs against renderings, each built on the one before. The widest matches
 * a table of renderings with the program records in both directions, then hands one row at a time
 * to the middle layer, once for each forced gate. That one draws lists from a seeded generator and
 * passes them to the innermost, which runs the program and compares. Disagreements are recorded as
 * test failures, not returned, so callers carry on after them.
 */
#include "tests/support/agreement.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "tests/support/gate_modes.h"
#include "tests/support/lists.h"
#include "tests/support/programs.h"
#include "tests/support/show.h"

namespace treetest {

void expectAgreement(std::string_view name, const Render& render, const std::vector<std::vector<std::int32_t>>& lists) {
  const tree::Program* found = findProgram(name);
  ASSERT_NE(found, nullptr) << name;
  const tree::Program& program = *found;
  int failures = 0;
  for (const std::vector<std::int32_t>& values : lists) {
    const std::string input = listOf(program.form, values);
    const tree::RunResult run = tree::runInProcess(program, input);
    const std::string difference = describeDifference(render(values), run.out);
    EXPECT_EQ(difference, "") << program.name << " on " << quoted(input);
    EXPECT_EQ(run.status, program.normalStatus) << program.name << " on " << quoted(input);
    EXPECT_EQ(run.err, "") << program.name << " on " << quoted(input);
    // A list counts once towards the limit of five, even if its output, status and standard error
    // are all wrong.
    const bool agreed = difference.empty() && run.status == program.normalStatus && run.err.empty();
    if (!agreed && ++failures == 5) return;
  }
}

void expectAgreementOnRandomLists(const std::vector<std::pair<std::string_view, Render>>& checks, std::uint32_t seed,
                                  int rounds) {
  // The generator is shared by all rows, so the lists a row gets depend on the rows before it.
  std::mt19937 random(seed);
  for (const auto& [name, render] : checks) {
    for (const auto& [listName, generate] : randomLists()) {
      SCOPED_TRACE(std::string(name) + ", " + listName);
      std::vector<std::vector<std::int32_t>> lists;
      lists.reserve(static_cast<std::size_t>(rounds));
      for (int round = 0; round < rounds; ++round) lists.push_back(generate(random));
      expectAgreement(name, render, lists);
    }
  }
}

void expectAgreementOfEvery(tree::Builds builds, const std::vector<std::pair<std::string_view, Render>>& renderings,
                            std::uint32_t seed, std::string_view table) {
  // An unsuitable row is reported here without ending the test; the loop below finds the opposite
  // gap, a program with no row.
  for (const auto& [name, render] : renderings) {
    const tree::Program* program = findProgram(name);
    EXPECT_TRUE(program != nullptr && program->builds == builds)
        << "a rendering in " << table << " for " << name << ", which does not build this tree";
  }
  for (const tree::Program* program : allPrograms()) {
    if (program->builds != builds) continue;
    const auto row = std::find_if(renderings.begin(), renderings.end(),
                                  [program](const auto& rendering) { return rendering.first == program->name; });
    if (row == renderings.end()) {
      ADD_FAILURE() << program->name << " needs a rendering of its whole output in " << table;
      continue;
    }
    for (const ForcedGate& gate : kForcedGates) {
      SCOPED_TRACE(gate.name);
      const tree::hooks::ScopedGateMode forced(gate.mode);
      // Passing a single row restarts the generator from `seed`, so both gate modes begin from the
      // same random state.
      expectAgreementOnRandomLists({*row}, seed);
    }
  }
}

}  // namespace treetest
