// Reads and writes on descriptors the program was given: a call that a signal
// interrupted is made again, and a descriptor some parent left non-blocking is
// only slow, not broken, so it is waited on until it is ready.
#pragma once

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

}  // namespace tree
