#include "toolkit/show/dot.h"

namespace tree {

namespace {

// A quoted DOT string of `text`, each newline in it a line break of its own
// ("\n" centres the line). The program's name, the titles and the labels are
// this system's own words: nothing else in them needs escaping.
void writeQuoted(Output& out, std::string_view text) {
  writeChar(out, '"');
  for (const char c : text) {
    if (c == '\n')
      writeBytes(out, "\\n", 2);
    else
      writeChar(out, c);
  }
  writeChar(out, '"');
}

// An invisible point that takes no room of its own: a title's, or the fence's ends.
void writePoint(Output& out, std::string_view name) {
  writeText(out, name);
  writeText(out, "[shape=point style=invis width=0 height=0]\n");
}

}  // namespace

void beginDot(Output& out, std::string_view program, std::string_view label) {
  writeText(out, "digraph ");
  writeQuoted(out, program);
  writeText(out, " {\n");
  if (!label.empty()) {
    writeText(out, "label=");
    writeQuoted(out, label);
    writeChar(out, '\n');
  }
  writeText(out, "ordering=out\nnode[shape=box fillcolor=gold]\nedge[arrowhead=none]\n");
}

void endDot(Output& out) { writeText(out, "}\n"); }

void writeDotTitle(Output& out, char name, std::string_view title, std::uint32_t root) {
  const char point[] = {'t', name};
  const std::string_view pointName(point, sizeof point);
  if (root == dot::kNone) {
    writeText(out, pointName);
    writeText(out, "[shape=plaintext label=");
    writeQuoted(out, title);
    writeText(out, "]\n");
    return;
  }
  writePoint(out, pointName);
  writeText(out, pointName);
  writeBytes(out, "->", 2);
  dot::writeNode(out, name, root);
  // The label's centre stands `labeldistance` times 10 points above the top
  // of the root's box: half the label's height (about 8.5 points a line of
  // the default 14-point font) and a little air.
  std::uint32_t lines = 1;
  for (const char c : title) lines += c == '\n' ? 1 : 0;
  const std::uint32_t hundredths = 35 + 85 * lines;
  writeText(out, "[color=transparent weight=10000 labelangle=0 labeldistance=");
  dot::writeNumber(out, hundredths / 100);
  writeChar(out, '.');
  writeChar(out, static_cast<char>('0' + hundredths / 10 % 10));
  writeChar(out, static_cast<char>('0' + hundredths % 10));
  writeText(out, " headlabel=");
  writeQuoted(out, title);
  writeText(out, "]\n");
}

void writeDotFence(Output& out, std::uint32_t depth, std::uint32_t weight) {
  writePoint(out, "s");
  writeText(out, "{rank=same ta s tb}\nta->s->tb[style=invis]\n");
  if (depth == 0) return;
  writePoint(out, "S");
  writeText(out, "s->S[style=invis weight=");
  dot::writeNumber(out, weight);
  writeText(out, " minlen=");
  dot::writeNumber(out, depth);
  writeText(out, "]\n");
}

}  // namespace tree
