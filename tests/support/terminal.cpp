/*
 * Opens a pseudo-terminal pair, sets its mode through the slave, and lets the test write, read and
 * hang up from the master.
 */
#include "tests/support/terminal.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include "tests/support/process.h"

namespace treetest {

Terminal::Terminal(TerminalMode mode) {
  EXPECT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  termios settings{};
  EXPECT_EQ(::tcgetattr(slave, &settings), 0);
  if (mode == TerminalMode::Raw)
    ::cfmakeraw(&settings);
  else
    settings.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  endOfFile = static_cast<char>(settings.c_cc[VEOF]);
  EXPECT_EQ(::tcsetattr(slave, TCSANOW, &settings), 0);
  ::fcntl(master, F_SETFD, FD_CLOEXEC);
  ::fcntl(slave, F_SETFD, FD_CLOEXEC);
}

void Terminal::type(const std::string& keys) const {
  EXPECT_EQ(::write(master, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
}

std::string Terminal::shown() {
  // On Linux the master reports the end only once no slave descriptor is open, this one included.
  if (slave >= 0) ::close(slave);
  slave = -1;
  return readToEnd(master);
}

void Terminal::hangUp() {
  if (master >= 0) ::close(master);
  if (slave >= 0) ::close(slave);
  // Resetting both lets the destructor call this again without closing a reused descriptor number.
  master = slave = -1;
}

}  // namespace treetest
