// A stand-in program for the tests of running out of memory: it writes the
// text that TREE_HUNGRY_OUTPUT holds, hands it on when TREE_HUNGRY_FLUSH is
// set and then writes TREE_HUNGRY_AFTER, and asks for more memory than there
// is. Its run ends where every program's ends when memory runs out, in the
// entry point's new-handler, with the output exactly as the variables say.
#include <cstdlib>
#include <new>
#include <string_view>

#include "toolkit/run/output.h"
#include "toolkit/run/program.h"

namespace {

// Where the request's result goes, so that the compiler cannot drop it.
void* volatile kept = nullptr;

std::string_view variable(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string_view() : std::string_view(value);
}

int run(tree::Input& /*in*/, tree::Output& out) {
  tree::writeText(out, variable("TREE_HUNGRY_OUTPUT"));
  if (std::getenv("TREE_HUNGRY_FLUSH") != nullptr) {
    tree::flush(out);
    tree::writeText(out, variable("TREE_HUNGRY_AFTER"));
  }
  // Far more than any machine maps, so the request fails wherever it runs.
  kept = ::operator new (std::size_t{1} << 62);
  return 0;
}

}  // namespace

namespace programs {
extern const tree::Program hungry{.name = "hungry",
                                  .run = run,
                                  .form = tree::ListForm::ZeroTerminated,
                                  .example = "0",
                                  .prints = "Writes what it is told and runs out of memory."};
}
