/*
 * The write loop passes each failed call to the retry test, which judges by errno, so nothing may
 * change errno in between.
 */
#include "toolkit/descriptor.h"

#include <poll.h>
#include <unistd.h>
#include <cerrno>

namespace tree {

bool retryAfterFailure(int fd, short events) {
  if (errno == EINTR) return true;
  if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
  pollfd ready{fd, events, 0};
  // A wait cut short by a signal also counts: a call still blocked fails again and comes back
  // here.
  return ::poll(&ready, 1, -1) >= 0 || errno == EINTR;
}

int writeAll(int fd, const char* bytes, std::size_t count, std::size_t chunk) {
  while (count > 0) {
    const std::size_t part = chunk != 0 && chunk < count ? chunk : count;
    const ssize_t written = ::write(fd, bytes, part);
    if (written < 0 && retryAfterFailure(fd, POLLOUT)) continue;
    // Zero bytes written would leave `count` unchanged and the loop endless.
    if (written <= 0) return written < 0 ? errno : EIO;
    bytes += written;
    count -= static_cast<std::size_t>(written);
  }
  return 0;
}

}  // namespace tree
