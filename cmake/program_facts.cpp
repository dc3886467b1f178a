// Writes the facts of every built program, one line each, from the programs'
// own records, for the manual pages and the benchmark scripts:
//
//   NAME FORM STATUS DRAWS
//
// FORM is zero, zero-or-word or counted; STATUS the normal exit status; DRAWS
// yes for a program named on the command line as one that draws a search
// tree, no otherwise. With --json, the same facts and the rest of each record
// (its example and what it prints) as one JSON array, for the page that runs
// the programs in a browser (web/).
//
//   program_facts [--json] OUTPUT [NAME_THAT_DRAWS...]
#include <algorithm>
#include <cstdio>
#include <string_view>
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

void writeJson(std::FILE* out, const tree::Program& program, bool draws) {
  std::fputs("{\"name\": ", out);
  writeJsonString(out, program.name);
  std::fprintf(out, ", \"form\": \"%s\", \"example\": ", formWord(program.form));
  writeJsonString(out, program.example);
  std::fputs(", \"prints\": ", out);
  writeJsonString(out, program.prints);
  std::fprintf(out, ", \"normalStatus\": %d, \"drawsSearchTree\": %s}", program.normalStatus, draws ? "true" : "false");
}

}  // namespace

int main(int argc, char** argv) {
  const bool json = argc > 1 && std::string_view(argv[1]) == "--json";
  if (json) {
    --argc;
    ++argv;
  }
  if (argc < 2) {
    std::fputs("usage: program_facts [--json] OUTPUT [NAME_THAT_DRAWS...]\n", stderr);
    return 2;
  }
  const std::vector<std::string_view> drawings(argv + 2, argv + argc);
#define TREE_PROGRAM(symbol, name) &programs::symbol,
  const std::vector<const tree::Program*> programs{
#include "program_list.inc"
  };
#undef TREE_PROGRAM
  std::FILE* out = std::fopen(argv[1], "w");
  if (out == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  if (json) std::fputs("[\n", out);
  for (const tree::Program* program : programs) {
    const bool draws = std::find(drawings.begin(), drawings.end(), program->name) != drawings.end();
    if (json) {
      writeJson(out, *program, draws);
      std::fputs(program == programs.back() ? "\n]\n" : ",\n", out);
      continue;
    }
    std::fprintf(out, "%.*s %s %d %s\n", static_cast<int>(program->name.size()), program->name.data(),
                 formWord(program->form), program->normalStatus, draws ? "yes" : "no");
  }
  if (std::fclose(out) != 0) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
