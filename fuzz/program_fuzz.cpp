// Fuzzes one program's in-process run (fuzzedProgram, fuzzed_program.cpp,
// names its record) with the prefetch gate forced each way in turn (toolkit/fast/test_hooks.h), so
// that a fault on either way is found, and found again, whatever the clock
// would have decided. Whatever the bytes, the run ends with the program's
// normal status and no diagnostic, or with 2 or 3 and exactly one line naming
// the program; its output is what the well-formed list cut where the reading
// stopped prints; and with --dot it ends the same way and writes the graph of
// the trees that the plain insertions build from the values read
// (tests/support/plain_graphs.h), record for record.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/plain_graphs.h"
#include "toolkit/fast/test_hooks.h"
#include "toolkit/run/input.h"
#include "toolkit/run/program.h"

namespace fuzz {
const tree::Program& fuzzedProgram();
}

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

bool oneLineNaming(const std::string& err, std::string_view name) {
  return err.size() > name.size() + 2 && err.compare(0, name.size(), name) == 0 &&
         err.compare(name.size(), 2, ": ") == 0 && err.find('\n') == err.size() - 1;
}

// The values the reader hands on for `bytes`.
std::vector<std::int32_t> valuesRead(const tree::Program& program, std::string_view bytes) {
  tree::Input in = tree::inputFromString(bytes);
  std::vector<std::int32_t> values;
  const auto keep = [&values](std::int32_t v) { values.push_back(v); };
  if (program.form == tree::ListForm::Counted)
    tree::readCounted(in, keep);
  else
    tree::readUntilZero(in, keep, program.form == tree::ListForm::ZeroTerminatedOrBadToken);
  return values;
}

// `values` as a list of the program's form that ends as it should.
std::string wellFormed(const tree::Program& program, const std::vector<std::int32_t>& values) {
  std::string text = program.form == tree::ListForm::Counted ? std::to_string(values.size()) : "";
  for (const std::int32_t v : values) text += (text.empty() ? "" : " ") + std::to_string(v);
  if (program.form != tree::ListForm::Counted) text += text.empty() ? "0" : " 0";
  return text;
}

// One round of the checks, under whatever the gate is forced to.
void checkRuns(const tree::Program& program, std::string_view bytes, const std::vector<std::int32_t>& values) {
  const tree::RunResult run = tree::runInProcess(program, bytes);
  if (run.status == program.normalStatus) {
    check(run.err.empty());
  } else {
    check(run.status == tree::kExitMalformedInput || run.status == tree::kExitFailure);
    check(oneLineNaming(run.err, program.name));
  }
  if (run.status == tree::kExitFailure) return;  // out of memory: the output was dropped

  const tree::RunResult reference = tree::runInProcess(program, wellFormed(program, values));
  check(reference.status == program.normalStatus && reference.err.empty());
  check(reference.out == run.out);

  const tree::RunResult graph = tree::runInProcess(program, bytes, true);
  if (graph.status == tree::kExitFailure) return;
  check(graph.status == run.status && graph.err == run.err);
  check(graph.out == treetest::plain::graphOf(program, values));

  // The trace (--steps) ends as the usual run does, with a line for each
  // value read, and for a program that rewrites its tree one for each record after.
  const tree::RunResult steps = tree::runInProcess(program, bytes, tree::Shown{.steps = true});
  if (steps.status == tree::kExitFailure) return;
  check(steps.status == run.status && steps.err == run.err);
  const std::size_t lines = program.builds == tree::Builds::Nothing ? 0
                            : program.rewrites                      ? 2 * values.size()
                                                                    : values.size();
  check(static_cast<std::size_t>(std::count(steps.out.begin(), steps.out.end(), '\n')) == lines);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const tree::Program& program = fuzz::fuzzedProgram();
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (const std::string missing = treetest::plain::missingReference(program); !missing.empty()) {
    std::fprintf(stderr, "%s\n", missing.c_str());
    std::abort();
  }
  const std::vector<std::int32_t> values = valuesRead(program, bytes);
  for (const tree::hooks::GateMode mode : {tree::hooks::GateMode::AlwaysLockstep, tree::hooks::GateMode::AlwaysPlain}) {
    const tree::hooks::ScopedGateMode forced(mode);
    checkRuns(program, bytes, values);
  }
  return 0;
}
