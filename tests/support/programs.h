// The built programs' in-process entries, looked up by executable name.
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/run/program.h"

namespace tree {

// Tests that run over every program name the program, not its address.
inline void PrintTo(const Program* program, std::ostream* os) {
  *os << (program != nullptr ? program->name : std::string_view("(no program)"));
}

}  // namespace tree

namespace treetest {

// nullptr when no program has that name.
const tree::Program* findProgram(std::string_view name);

const std::vector<const tree::Program*>& allPrograms();

// A test name made of `text`: a name holds only letters, digits and '_', so
// every other byte becomes '_' ("bst-prefix-drawn" gives "bst_prefix_drawn"),
// and an empty text gives "_".
std::string testName(std::string_view text);

// The program a test's parameter is about: the program itself, or a record
// whose `program` names it.
inline std::string_view programOf(const tree::Program* program) { return program->name; }
template <class Param>
std::string_view programOf(const Param& param) {
  return param.program;
}

// Names each test over programs after its program.
struct ProgramTestName {
  template <class ParamInfo>
  std::string operator()(const ParamInfo& info) const {
    return testName(programOf(info.param));
  }
};

}  // namespace treetest
