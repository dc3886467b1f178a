// The built programs' in-process entries, looked up by executable name.
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/program.h"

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

// Names each test over every program after the program: a test name may not hold '-'.
struct ProgramTestName {
  template <class ParamInfo>
  std::string operator()(const ParamInfo& info) const {
    std::string text(info.param->name);
    for (char& c : text)
      if (c == '-') c = '_';
    return text;
  }
};

}  // namespace treetest
