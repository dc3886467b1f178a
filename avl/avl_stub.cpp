// avl-stub: reads a zero-terminated list, drops every value, and prints 0.
#include "toolkit/dot.h"
#include "toolkit/input.h"
#include "toolkit/output.h"
#include "toolkit/program.h"

namespace {

using namespace tree;

int run(Input& in, Output& out) {
  // The list is still read to its 0, so that one ending early is reported as by every other program.
  readUntilZero(in, [](std::int32_t) {});
  if (out.dot) {  // no tree: an empty graph
    beginDot(out, "avl-stub");
    endDot(out);
    return 0;
  }
  writeInt(out, 0);
  return 0;
}

}  // namespace

namespace programs {
extern const tree::Program avl_stub{"avl-stub",
                                    run,
                                    tree::ListForm::ZeroTerminated,
                                    "4 9 -2 0",
                                    "Prints the single digit 0, with no newline, whatever the list holds.",
                                    0};
}
