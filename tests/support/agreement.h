// Programs run in-process against references that render their whole output.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "toolkit/run/program.h"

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

// For every program whose record says it builds `builds`, the agreement of
// expectAgreementOnRandomLists with its rendering in `renderings` (by program
// name), with the prefetch gate forced each way. A program without a
// rendering fails, named, with `table` saying where its rendering goes; so
// does a rendering of a program that is not one of them.
void expectAgreementOfEvery(tree::Builds builds, const std::vector<std::pair<std::string_view, Render>>& renderings,
                            std::uint32_t seed, std::string_view table);

}  // namespace treetest
