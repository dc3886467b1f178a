// The record a program's fuzz target runs, named by TREE_PROGRAM_RECORD: the
// one line of the target its own, so that the rest (program_fuzz.cpp) is
// compiled once for every program.
#include "toolkit/run/program.h"

namespace programs {
extern const tree::Program TREE_PROGRAM_RECORD;
}

namespace fuzz {
const tree::Program& fuzzedProgram() { return programs::TREE_PROGRAM_RECORD; }
}  // namespace fuzz
