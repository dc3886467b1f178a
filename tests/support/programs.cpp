/*
 * Expands one program list twice, into extern declarations and then into a table of their
 * addresses, which the lookup by name scans in list order.
 */
#include "tests/support/programs.h"

#include <cctype>

// `name` is dropped in both expansions; lookups compare the record's own `name`.
#define TREE_PROGRAM(symbol, name)   \
  namespace programs {               \
  extern const tree::Program symbol; \
  }
#include "program_list.inc"
#undef TREE_PROGRAM

namespace treetest {

const std::vector<const tree::Program*>& allPrograms() {
#define TREE_PROGRAM(symbol, name) &programs::symbol,
  static const std::vector<const tree::Program*> programs{
#include "program_list.inc"
  };
#undef TREE_PROGRAM
  return programs;
}

const tree::Program* findProgram(std::string_view name) {
  for (const tree::Program* program : allPrograms())
    if (program->name == name) return program;
  return nullptr;
}

std::string testName(std::string_view text) {
  std::string name;
  // Without the cast, a byte above 127 could be a negative char, which isalnum must not be given.
  for (const char c : text) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name.empty() ? "_" : name;
}

}  // namespace treetest
