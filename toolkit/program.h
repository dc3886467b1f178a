// What every program shares around its own work: the entry point, the exit
// statuses and the one-line diagnostics on standard error.
//
// Exit statuses:
//   the program's normal status (0, or 1 for a program that always exits 1)
//   2  the input list ended early or was malformed; the output is complete for
//      the values read and one line on standard error says what was wrong
//   3  the output could not be written, or memory ran out
#pragma once

#include <string>
#include <string_view>

#include "toolkit/input.h"
#include "toolkit/output.h"

namespace tree {

inline constexpr int kExitMalformedInput = 2;
inline constexpr int kExitFailure = 3;

struct Program {
  std::string_view name;
  // The program's whole work: reads `in`, writes `out`, returns its normal
  // exit status. May throw std::bad_alloc.
  int (*run)(Input& in, Output& out);
};

// main() of every program: standard input, standard output, diagnostics on
// standard error; returns the exit status.
int programMain(const Program& program, int argc, char** argv);

struct RunResult {
  std::string out;
  std::string err;
  int status = 0;
};

// The same run with the input and both outputs in memory, for tests, fuzzing
// and benchmarks. Everything the run allocated is released when it returns.
RunResult runInProcess(const Program& program, std::string_view input);

}  // namespace tree
