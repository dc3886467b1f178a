#include "toolkit/run/descriptor.h"

#include <unistd.h>

namespace tree {

#ifndef TREE_PLAIN_SYSTEM
bool retryAfterFailure(int fd, short events) {
  if (errno == EINTR) return true;
  if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
  pollfd ready{fd, events, 0};
  return ::poll(&ready, 1, -1) >= 0 || errno == EINTR;
}
#else
// The plain build has no poll to wait with: a descriptor that would block has failed.
bool retryAfterFailure(int /*fd*/, short /*events*/) { return errno == EINTR; }
#endif

int writeAll(int fd, const char* bytes, std::size_t count, std::size_t chunk) {
  return writeAllWith([](int to, const char* from, std::size_t part) { return ::write(to, from, part); }, fd, bytes,
                      count, chunk);
}

}  // namespace tree
