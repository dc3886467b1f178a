/*
 * Empties an output's buffer into a string in memory or, through as many writes as it takes, to a
 * descriptor.
 */
#include "toolkit/output.h"

#include <poll.h>
#include <unistd.h>
#include <cerrno>

namespace tree {

Output outputToDescriptor(int fd) {
  Output out;
  out.fd = fd;
  out.buffer = std::make_unique<char[]>(kOutputBufferSize);
  return out;
}

Output outputToString() { return outputToDescriptor(-1); }

void flush(Output& out) {
  const char* p = out.buffer.get();
  std::size_t left = out.used;
  // Reset before the first write, so bytes left unwritten when WriteError is thrown are dropped,
  // not sent again by a later flush.
  out.used = 0;
  if (out.fd < 0) {
    out.collected.append(p, left);
    return;
  }
  while (left > 0) {
    const std::size_t part = out.chunk != 0 && out.chunk < left ? out.chunk : left;
    const ssize_t written = ::write(out.fd, p, part);
    if (written < 0 && errno == EINTR) continue;
    // A descriptor some parent left non-blocking is only slow, not broken.
    if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd ready{out.fd, POLLOUT, 0};
      // Waits without a time limit; an interrupted wait just tries the write again.
      if (::poll(&ready, 1, -1) >= 0 || errno == EINTR) continue;
    }
    // A write of 0 bytes sets no errno, so EIO stands for it.
    if (written <= 0) throw WriteError(written < 0 ? errno : EIO);
    p += written;
    left -= static_cast<std::size_t>(written);
  }
}

}  // namespace tree
