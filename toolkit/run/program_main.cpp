// The entry point of every program; TREE_PROGRAM_RECORD names the program's
// record (see add_tree_program).
#include "toolkit/run/program.h"

namespace programs {
extern const tree::Program TREE_PROGRAM_RECORD;
}

int main(int argc, char** argv) { return tree::programMain(programs::TREE_PROGRAM_RECORD, argc, argv); }
