// Reads and writes on descriptors the program was given: a call that a signal
// interrupted is made again, and a descriptor some parent left non-blocking is
// only slow, not broken, so it is waited on until it is ready.
#pragma once

#include <poll.h>
#include <sys/types.h>
#include <cerrno>
#include <cstddef>

namespace tree {

// After a read or write on `fd` failed (errno set): whether to make it again,
// having waited, where it would have blocked, until `fd` is ready for
// `events` (POLLIN or POLLOUT). errno is left saying why not.
bool retryAfterFailure(int fd, short events);

// Writes all `count` bytes, at most `chunk` in one write (0: as many as the
// descriptor takes). Returns 0, or the errno of the write that failed (EIO
// for a write that took nothing).
int writeAll(int fd, const char* bytes, std::size_t count, std::size_t chunk = 0);

// writeAll's loop over `write(fd, bytes, part)`, which answers as write(2)
// does: the system's write in writeAll, a scripted one in the tests, which
// can make a write take nothing where no real descriptor will. A write that
// takes nothing is a failure, never progress, or the loop would spin on it.
template <class Write>
int writeAllWith(Write&& write, int fd, const char* bytes, std::size_t count, std::size_t chunk) {
  while (count > 0) {
    const std::size_t part = chunk != 0 && chunk < count ? chunk : count;
    const ssize_t written = write(fd, bytes, part);
    if (written < 0 && retryAfterFailure(fd, POLLOUT)) continue;
    if (written <= 0) return written < 0 ? errno : EIO;
    bytes += written;
    count -= static_cast<std::size_t>(written);
  }
  return 0;
}

}  // namespace tree
