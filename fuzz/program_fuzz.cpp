// Fuzzes one program's in-process run (TREE_PROGRAM_RECORD names its record).
// Whatever the bytes, the run ends with the program's normal status and no
// diagnostic, or with 2 or 3 and exactly one line naming the program; and its
// output is what the well-formed list cut where the reading stopped prints,
// with --dot as without.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/input.h"
#include "toolkit/program.h"

namespace programs {
extern const tree::Program TREE_PROGRAM_RECORD;
}

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

bool oneLineNaming(const std::string& err, std::string_view name) {
  return err.size() > name.size() + 2 && err.compare(0, name.size(), name) == 0 &&
         err.compare(name.size(), 2, ": ") == 0 && err.find('\n') == err.size() - 1;
}

// The values the reader hands on for `bytes`, rewritten as a list of the same
// form that ends as it should.
std::string wellFormedCut(const tree::Program& program, std::string_view bytes) {
  tree::Input in = tree::inputFromString(bytes);
  std::vector<std::int32_t> values;
  const auto keep = [&values](std::int32_t v) { values.push_back(v); };
  if (program.form == tree::ListForm::Counted)
    tree::readCounted(in, keep);
  else
    tree::readUntilZero(in, keep, program.form == tree::ListForm::ZeroTerminatedOrBadToken);
  std::string text = program.form == tree::ListForm::Counted ? std::to_string(values.size()) : "";
  for (const std::int32_t v : values) text += (text.empty() ? "" : " ") + std::to_string(v);
  if (program.form != tree::ListForm::Counted) text += text.empty() ? "0" : " 0";
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const tree::Program& program = programs::TREE_PROGRAM_RECORD;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const tree::RunResult run = tree::runInProcess(program, bytes);
  if (run.status == program.normalStatus) {
    check(run.err.empty());
  } else {
    check(run.status == tree::kExitMalformedInput || run.status == tree::kExitFailure);
    check(oneLineNaming(run.err, program.name));
  }
  if (run.status == tree::kExitFailure) return 0;  // out of memory: the output was dropped

  const std::string cut = wellFormedCut(program, bytes);
  const tree::RunResult reference = tree::runInProcess(program, cut);
  check(reference.status == program.normalStatus && reference.err.empty());
  check(reference.out == run.out);

  // With --dot the same values give the same status and the graph of the cut list.
  const tree::RunResult graph = tree::runInProcess(program, bytes, true);
  if (graph.status == tree::kExitFailure) return 0;
  check(graph.status == run.status && graph.err == run.err);
  check(graph.out == tree::runInProcess(program, cut, true).out);
  return 0;
}
