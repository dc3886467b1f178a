// What every program shares around its own work: the entry point, the exit
// statuses and the one-line diagnostics on standard error.
//
// Exit statuses:
//   the program's normal status (0, or 1 for a program that always exits 1)
//   2  the input list ended early, was malformed or could not be read; the
//      output is complete for the values read and one line on standard error
//      says what was wrong
//   3  the output could not be written (the run stops at the first failed
//      write), or memory ran out
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "toolkit/run/input.h"
#include "toolkit/run/output.h"
#include "toolkit/show/marks.h"
#include "toolkit/tree/order.h"

namespace tree {

inline constexpr int kExitMalformedInput = 2;
inline constexpr int kExitFailure = 3;

// The list forms a program reads.
enum class ListForm : std::uint8_t {
  ZeroTerminated,            // integers up to a 0, which ends the list
  ZeroTerminatedOrBadToken,  // the same, and a word that is not a number also ends it
  Counted,                   // a count n, then n integers
};

// The tree a program builds: the insertion whose tree it is.
enum class Builds : std::uint8_t {
  Nothing,     // no tree: the list is read and dropped
  SearchTree,  // the plain search tree of dodaj (tree/node.h)
  BalanceAvl,  // the balance-factor AVL tree of dodaj (avl/balance.h)
  HeightAvl,   // the height-tracked AVL tree of ubaci (avl/height.h)
  OwnRule,     // a tree the program places by a rule of its own, in no key order
};

// Everything there is to know about a program besides its code, each fact
// once: the entry point, --help, the manual pages, the benchmark scripts and
// the tests all take it from here. Written with designated initialisers; a
// fact left out is the default.
struct Program {
  // The executable's name, which CMake's add_tree_program gives too: the
  // build checks that the two agree (cmake/program_facts.cpp).
  std::string_view name;
  // The program's whole work: reads `in`, writes `out`, returns its normal
  // exit status. May throw std::bad_alloc, and WriteError from the writer.
  // With `out.dot` set it builds the same trees and writes their graph
  // instead (show/program_graph.h), with the same status.
  int (*run)(Input& in, Output& out);
  // For --help and the manual: what the program reads, an example input for
  // it, and one sentence on what it prints.
  ListForm form;
  std::string_view example;
  std::string_view prints;
  int normalStatus = 0;

  // The tree it builds, and by what order; the --dot graph shows the keys of
  // a digit-sum order.
  Builds builds = Builds::Nothing;
  KeyOrder order{};
  // Its usual output draws the tree sideways (show/draw.h), which for a
  // search tree of sorted values grows with the square of the list.
  bool drawsTree = false;
  // It writes as it takes in each value, not only once its list has ended, so
  // that a reader who leaves early stops it before the list does.
  bool writesWhileReading = false;
  // Its --dot graph shows the tree before and after the program rewrites
  // its values.
  bool rewrites = false;
  // The records its printed sum is taken over, filled in on the graph.
  DotMarks sum = DotMarks::None;
  // The graph's label: what the sum is taken over ("sum of the leaves"), for
  // a rewrite what every value became, for no tree that it builds none.
  std::string_view title{};
  // Its graph shows beside each record its level as its trace lines count it.
  bool showsLevels = false;
};

// Whether the program's usual output draws a plain search tree, which a sorted
// list makes a chain: the drawing grows with the square of the list.
constexpr bool drawsSearchTree(const Program& program) {
  return program.drawsTree && program.builds == Builds::SearchTree;
}

// main() of every program: standard input, standard output, diagnostics on
// standard error; returns the exit status. However the run ends, short of
// SIGKILL, a seekable standard input is left just after the last byte the list
// used (for a run cut short while it handles a value, by a signal or
// otherwise, just after that value, whatever was read ahead of it). With no
// arguments the program does its work, with --dot it writes the graph of its
// trees instead; --help and --version print and exit 0; an argument that is
// not in kArguments is refused with status 2 before anything is read.
int programMain(const Program& program, int argc, char** argv);

// What the command line asks for. Of two arguments that ask for different
// things, the one later in this list wins.
struct Invocation {
  enum class Kind : std::uint8_t { Run, Dot, Version, Help, Refused } kind = Kind::Run;
  std::string_view refused;  // the first argument not understood, for Refused
};
Invocation parseArguments(int argc, const char* const* argv);

// Every argument a program accepts, and what it asks for: the one list that
// the parser goes by and that --help, the manual pages and README name in full
// (tests/e2e/readme_test.cpp holds them to it). `--` asks for nothing but
// ends the options: any argument after it is refused.
struct Argument {
  std::string_view name;
  Invocation::Kind asks;
};
inline constexpr Argument kArguments[] = {
    {"--help", Invocation::Kind::Help},
    {"--version", Invocation::Kind::Version},
    {"--dot", Invocation::Kind::Dot},
    {"--", Invocation::Kind::Run},
};

// The --help text, the --version line, and what standard error gets for an
// argument that is refused (quoted as toolkit/run/visible.h shows text).
std::string usage(const Program& program);
std::string versionLine(const Program& program);
std::string refusal(const Program& program, std::string_view argument);

struct RunResult {
  std::string out;
  std::string err;
  int status = 0;
};

// The same run with the input and both outputs in memory, for tests, fuzzing
// and benchmarks; `dot` as --dot. Everything the run allocated is released when it returns.
RunResult runInProcess(const Program& program, std::string_view input, bool dot = false);

}  // namespace tree
