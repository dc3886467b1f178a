// Writes the facts of every built program, one line each, from the programs'
// own records, for the manual pages and the benchmark scripts:
//
//   NAME FORM STATUS DRAWS
//
// FORM is zero, zero-or-word or counted; STATUS the normal exit status; DRAWS
// yes for a program whose usual output draws a plain search tree (a sorted
// list makes it a chain, whose drawing grows with the square of the list), no
// otherwise. With --json, the same facts and the rest of each record (its
// example, what it prints, the tree it builds, by which key and way round,
// and whether it rewrites it) as one JSON array, for the page that runs the
// programs in a browser (web/).
//
// First it checks that each record's name is the one its add_tree_program
// call gives, which names the executable: a record named otherwise fails the
// build, before anything is written.
//
//   program_facts [--json] OUTPUT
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

// The tree's word for the page: how the records run left to right.
const char* buildsWord(tree::Builds builds) {
  switch (builds) {
    case tree::Builds::Nothing:
      return "nothing";
    case tree::Builds::SearchTree:
      return "search-tree";
    case tree::Builds::BalanceAvl:
      return "balance-avl";
    case tree::Builds::HeightAvl:
      return "height-avl";
    case tree::Builds::OwnRule:
      return "own-rule";
  }
  return "unknown";
}

// `text` as a JSON string.
void writeJsonString(std::FILE* out, std::string_view text) {
  std::fputc('"', out);
  for (const char c : text) {
    if (c == '"' || c == '\\')
      std::fprintf(out, "\\%c", c);
    else if (static_cast<unsigned char>(c) < 0x20)
      std::fprintf(out, "\\u%04x", static_cast<unsigned>(c));
    else
      std::fputc(c, out);
  }
  std::fputc('"', out);
}

void writeJson(std::FILE* out, const tree::Program& program) {
  std::fputs("{\"name\": ", out);
  writeJsonString(out, program.name);
  std::fprintf(out, ", \"form\": \"%s\", \"example\": ", formWord(program.form));
  writeJsonString(out, program.example);
  std::fputs(", \"prints\": ", out);
  writeJsonString(out, program.prints);
  std::fprintf(out, ", \"normalStatus\": %d, \"drawsSearchTree\": %s, \"builds\": \"%s\", \"rewrites\": %s",
               program.normalStatus, tree::drawsSearchTree(program) ? "true" : "false", buildsWord(program.builds),
               program.rewrites ? "true" : "false");
  std::fprintf(out, ", \"key\": \"%s\", \"descending\": %s}",
               program.order.keyRule.kind == tree::KeyKind::DigitSum ? "digit-sum" : "value",
               program.order.direction == tree::Direction::Descending ? "true" : "false");
}

}  // namespace

int main(int argc, char** argv) {
  const bool json = argc > 1 && std::string_view(argv[1]) == "--json";
  if (json) {
    --argc;
    ++argv;
  }
  if (argc != 2) {
    std::fputs("usage: program_facts [--json] OUTPUT\n", stderr);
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
  if (json) std::fputs("[\n", out);
  for (const auto& [program, name] : programs) {
    if (json) {
      writeJson(out, *program);
      std::fputs(program == programs.back().first ? "\n]\n" : ",\n", out);
      continue;
    }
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
