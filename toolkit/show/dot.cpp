#include "toolkit/show/dot.h"

namespace tree {

// The program's name and the titles are this system's own words: nothing in
// them needs escaping inside the quotes.
void beginDot(Output& out, std::string_view program, std::string_view label) {
  writeText(out, "digraph \"");
  writeText(out, program);
  writeText(out, "\" {\n");
  if (!label.empty()) {
    writeText(out, "label=\"");
    writeText(out, label);
    writeText(out, "\"\n");
  }
  writeText(out, "ordering=out\nnode[shape=box fillcolor=gold]\nedge[arrowhead=none]\n");
}

void endDot(Output& out) { writeText(out, "}\n"); }

void writeDotTitle(Output& out, char name, std::string_view title, std::uint32_t root) {
  writeChar(out, 't');
  writeChar(out, name);
  writeText(out, "[shape=plaintext label=\"");
  writeText(out, title);
  writeText(out, "\"]\n");
  if (root == dot::kNone) return;
  writeChar(out, 't');
  writeChar(out, name);
  writeBytes(out, "->", 2);
  dot::writeNode(out, name, root);
  writeText(out, "[style=invis weight=10000]\n");
}

}  // namespace tree
