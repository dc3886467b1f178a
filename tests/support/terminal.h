// A pseudo-terminal for a program to read from or write to, held by the test
// at its far end (the master).
#pragma once

#include <string>

namespace treetest {

// Raw mode hands bytes over as they are written, both ways. Canonical mode
// (without echo, so that typed keys do not come back to the master) hands a
// line over at a newline or at the end-of-file key.
enum class TerminalMode { Raw, Canonical };

struct Terminal {
  int master = -1;
  int slave = -1;      // the program's end; -1 once closed
  char endOfFile = 0;  // the key that ends a line without a newline, or the input on an empty line
  explicit Terminal(TerminalMode mode = TerminalMode::Raw);
  ~Terminal() { hangUp(); }
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;
  // Keys typed at the far end, for the program to read.
  void type(const std::string& keys) const;
  // What the terminal showed, once every process holding it has ended: the
  // test's own end of the program's side is closed first.
  std::string shown();
  // The far end goes away: the terminal hangs up.
  void hangUp();
};

}  // namespace treetest
