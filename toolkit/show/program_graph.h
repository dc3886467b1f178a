// A program's --dot graph as its record tells it (run/program.h): named after
// the program, its tree labelled by the program's order, and the records of
// its sum filled in under the record's title. `run` hands over only what it
// built; `out.dot` is the record.
#pragma once

#include <utility>

#include "toolkit/run/output.h"
#include "toolkit/run/program.h"
#include "toolkit/show/dot.h"

namespace tree {

// The graph of a program that builds no tree: its label alone says so.
inline void writeGraph(Output& out) {
  beginDot(out, out.dot->name, out.dot->title);
  endDot(out);
}

// The graph of the one tree at `root`.
template <class Record>
void writeGraph(Output& out, const Record* root) {
  const Program& program = *out.dot;
  writeDotGraph(out, program.name, root, {'a', program.order, program.sum, program.showsLevels}, program.title);
}

// The graph of the tree before `rewrite` changes its values and after
// (writeDotRewrite): `tree` is the root of its records, or a tree held by its
// in-order.
template <class Tree, class Rewrite>
void writeGraph(Output& out, Tree&& tree, Rewrite&& rewrite) {
  const Program& program = *out.dot;
  writeDotRewrite(out, program.name, std::forward<Tree>(tree), program.order, program.title,
                  std::forward<Rewrite>(rewrite));
}

}  // namespace tree
