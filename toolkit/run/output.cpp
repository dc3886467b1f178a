/*
 * Sets up buffered outputs and empties them, to the descriptor or, where that is negative, into a
 * string.
 */
#include "toolkit/run/output.h"

#include "toolkit/run/descriptor.h"

namespace tree {

Output outputToDescriptor(int fd) {
  Output out;
  out.fd = fd;
  out.buffer = std::make_unique<char[]>(kOutputBufferSize);
  return out;
}

Output outputToString() { return outputToDescriptor(-1); }

void flush(Output& out) {
  const char* bytes = out.buffer.get();
  const std::size_t count = out.used;
  // Reset before the write, so that a throw below leaves nothing to send twice.
  out.used = 0;
  if (count == 0) return;
  // Past the empty check, since count - 1 would wrap at 0.
  out.last = bytes[count - 1];
  if (out.fd < 0) {
    out.collected.append(bytes, count);
    return;
  }
  if (const int error = writeAll(out.fd, bytes, count, out.chunk); error != 0) throw WriteError(error);
}

}  // namespace tree
