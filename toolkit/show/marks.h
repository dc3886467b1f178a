// Which records a program's printed number is the sum of: a fact of its record
// (run/program.h), and what its --dot graph fills in (show/dot.h).
#pragma once

#include <cstdint>

namespace tree {

enum class DotMarks : std::uint8_t {
  None,       // nothing is summed
  LastLevel,  // the records on the tree's last level (all of them leaves)
  Leaves,     // every leaf
};

}  // namespace tree
