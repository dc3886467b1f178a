// Writes the facts of every built program, one line each, from the programs'
// own records, for the manual pages and the benchmark scripts:
//
//   NAME FORM STATUS DRAWS
//
// FORM is zero, zero-or-word or counted; STATUS the normal exit status; DRAWS
// yes for a program whose usual output draws a plain search tree (a sorted
// list makes it a chain, whose drawing grows with the square of the list), no
// otherwise.
//
// First it checks that each record's name is the one its add_tree_program
// call gives, which names the executable: a record named otherwise fails the
// build, before anything is written.
//
//   program_facts OUTPUT
#include <cstdio>
#include <string_view>
#include <utility>
#include <vector>

#include "toolkit/run/program.h"

#define TREE_PROGRAM(symbol, name)   \
  namespace programs {               \
  extern const tree::Program symbol; \
  }
#include "program_list.inc"
#undef TREE_PROGRAM

namespace {

// The form's word as the manual build and the benchmark scripts know it.
const char* formWord(tree::ListForm form) {
  switch (form) {
    case tree::ListForm::ZeroTerminated:
      return "zero";
    case tree::ListForm::ZeroTerminatedOrBadToken:
      return "zero-or-word";
    case tree::ListForm::Counted:
      return "counted";
  }
  return "unknown";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: program_facts OUTPUT\n", stderr);
    return 2;
  }
#define TREE_PROGRAM(symbol, name) {&programs::symbol, name},
  const std::vector<std::pair<const tree::Program*, std::string_view>> programs{
#include "program_list.inc"
  };
#undef TREE_PROGRAM
  bool agree = true;
  for (const auto& [program, name] : programs) {
    if (program->name == name) continue;
    std::fprintf(stderr, "program_facts: the record of %.*s is named \"%.*s\": its .name must be \"%.*s\"\n",
                 static_cast<int>(name.size()), name.data(), static_cast<int>(program->name.size()),
                 program->name.data(), static_cast<int>(name.size()), name.data());
    agree = false;
  }
  if (!agree) return 1;
  std::FILE* out = std::fopen(argv[1], "w");
  if (out == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  for (const auto& [program, name] : programs) {
    const bool draws = tree::drawsSearchTree(*program);
    std::fprintf(out, "%.*s %s %d %s\n", static_cast<int>(name.size()), name.data(), formWord(program->form),
                 program->normalStatus, draws ? "yes" : "no");
  }
  if (std::fclose(out) != 0) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
