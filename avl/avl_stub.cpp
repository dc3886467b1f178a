// avl-stub: reads a zero-terminated list, drops every value, and prints 0.
#include <string_view>

#include "toolkit/run/input.h"
#include "toolkit/run/output.h"
#include "toolkit/run/program.h"
#include "toolkit/show/program_graph.h"

namespace {

using namespace tree;

// The picture (--dot) of a program that builds nothing.
constexpr std::string_view kNoTree = "avl-stub builds no tree:\nit reads the list and prints 0";

int run(Input& in, Output& out) {
  // The list is still read to its 0, so that one ending early is reported as by every other program.
  readUntilZero(in, [](std::int32_t) {});
  if (out.dot) {  // no tree: an empty graph
    writeGraph(out);
    return 0;
  }
  writeInt(out, 0);
  return 0;
}

}  // namespace

namespace programs {
extern const tree::Program TREE_PROGRAM_RECORD{
    .name = "avl-stub",
    .run = run,
    .form = tree::ListForm::ZeroTerminated,
    .example = "4 9 -2 0",
    .prints = "Prints the single digit 0, with no newline, whatever the list holds.",
    .builds = tree::Builds::Nothing,
    .title = kNoTree,
};
}
