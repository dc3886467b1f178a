// The end-to-end case tables: one file per program, tests/e2e/PROGRAM.cases.
//
//   # a comment
//   case three values            starts a case; the rest of the line names it
//   in "3 2 1 3"                 standard input; several `in` lines are joined
//   out "    ~\n3\n"             expected standard output, byte for byte; joined likewise
//   status 0                     expected exit status (default 0)
//   err "text\n"                 expected standard error, exactly (default: empty)
//   err~ "regex"                 or a pattern that must match all of standard error
//   stdout full | closed         standard output on /dev/full, or closed
//   process-only                 not also run in-process
//   args "--dot"                 one command-line argument; several `args` lines give several
//
// Strings take the escapes \n \t \r \v \f \\ \" and \xHH.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tests/support/process.h"

namespace treetest {

struct Case {
  std::string program;
  std::string name;
  std::string file;
  int line = 0;
  std::string input;
  std::string out;
  int status = 0;
  std::optional<std::string> err;         // exact standard error
  std::optional<std::string> errPattern;  // or a pattern for it
  StdoutKind stdoutKind = StdoutKind::Capture;
  bool processOnly = false;
  std::vector<std::string> arguments;
};

// Every case of every table in `dir`; throws on a malformed table.
std::vector<Case> loadCases(const std::string& dir);

}  // namespace treetest
