// Programs run in-process against references that render their whole output.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace treetest {

// A program's whole standard output for a complete list of `values`.
using Render = std::function<std::string(const std::vector<std::int32_t>& values)>;

// Runs the program named `program` on each list, written in the program's own
// list form, and expects the rendered output, the program's normal status and
// nothing on standard error. Reports the first five lists that disagree:
// enough to see the pattern.
void expectAgreement(std::string_view program, const Render& render,
                     const std::vector<std::vector<std::int32_t>>& lists);

// expectAgreement for each named program, on `rounds` lists of every kind that
// randomLists makes, all drawn from one generator seeded with `seed`.
void expectAgreementOnRandomLists(const std::vector<std::pair<std::string_view, Render>>& checks, std::uint32_t seed,
                                  int rounds = 20);

}  // namespace treetest
