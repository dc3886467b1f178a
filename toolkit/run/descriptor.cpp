#include "toolkit/run/descriptor.h"

#include <unistd.h>

namespace tree {

bool retryAfterFailure(int fd, short events) {
  if (errno == EINTR) return true;
  if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
  pollfd ready{fd, events, 0};
  return ::poll(&ready, 1, -1) >= 0 || errno == EINTR;
}

int writeAll(int fd, const char* bytes, std::size_t count, std::size_t chunk) {
  return writeAllWith([](int to, const char* from, std::size_t part) { return ::write(to, from, part); }, fd, bytes,
                      count, chunk);
}

}  // namespace tree
