#include "toolkit/output.h"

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

bool flush(Output& out) {
  const char* p = out.buffer.get();
  std::size_t left = out.used;
  out.used = 0;
  if (out.error != 0) return false;
  if (out.fd < 0) {
    out.collected.append(p, left);
    return true;
  }
  while (left > 0) {
    const ssize_t written = ::write(out.fd, p, left);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      out.error = written < 0 ? errno : EIO;
      return false;
    }
    p += written;
    left -= static_cast<std::size_t>(written);
  }
  return true;
}

}  // namespace tree
