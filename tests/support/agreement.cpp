#include "tests/support/agreement.h"

#include <gtest/gtest.h>

#include <random>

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
    const bool agreed = difference.empty() && run.status == program.normalStatus && run.err.empty();
    if (!agreed && ++failures == 5) return;
  }
}

void expectAgreementOnRandomLists(const std::vector<std::pair<std::string_view, Render>>& checks, std::uint32_t seed,
                                  int rounds) {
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

}  // namespace treetest
