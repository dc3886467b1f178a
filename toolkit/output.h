// The one buffered writer that every program writes its standard output with.
//
// Bytes collect in a heap buffer and go out in large writes. The first failed
// write is remembered and everything after it is dropped, so a program runs to
// its end and the entry point reports the failure once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace tree {

struct Output {
  int fd = -1;            // destination descriptor; -1 collects into `collected`
  std::string collected;  // everything written, when fd is -1
  std::unique_ptr<char[]> buffer;
  std::size_t used = 0;
  int error = 0;  // errno of the first failed write, 0 while all went well
};

inline constexpr std::size_t kOutputBufferSize = std::size_t{1} << 16;

Output outputToDescriptor(int fd);
Output outputToString();

// Hands the buffered bytes on; returns false once any write has failed.
bool flush(Output& out);

// Room for at least `count` more bytes at buffer[used]; `count` must not exceed
// the buffer size.
inline char* reserve(Output& out, std::size_t count) {
  if (kOutputBufferSize - out.used < count) flush(out);
  return out.buffer.get() + out.used;
}

inline void writeBytes(Output& out, const char* bytes, std::size_t count) {
  if (count <= kOutputBufferSize - out.used) {
    std::memcpy(out.buffer.get() + out.used, bytes, count);
    out.used += count;
    return;
  }
  while (count > 0) {
    if (out.used == kOutputBufferSize) flush(out);
    const std::size_t part = count < kOutputBufferSize - out.used ? count : kOutputBufferSize - out.used;
    std::memcpy(out.buffer.get() + out.used, bytes, part);
    out.used += part;
    bytes += part;
    count -= part;
  }
}

inline void writeText(Output& out, std::string_view text) { writeBytes(out, text.data(), text.size()); }

inline void writeChar(Output& out, char c) {
  if (out.used == kOutputBufferSize) flush(out);
  out.buffer[out.used++] = c;
}

// `count` copies of `c`, filled straight into the buffer.
inline void writeFill(Output& out, char c, std::size_t count) {
  while (count > 0) {
    if (out.used == kOutputBufferSize) flush(out);
    const std::size_t part = count < kOutputBufferSize - out.used ? count : kOutputBufferSize - out.used;
    std::memset(out.buffer.get() + out.used, c, part);
    out.used += part;
    count -= part;
  }
}

// `value` in decimal as "%d" writes it.
inline void writeInt(Output& out, std::int32_t value) {
  char digits[11];
  char* end = digits + sizeof digits;
  char* p = end;
  // The magnitude in unsigned arithmetic, so that the most negative value needs no negation.
  std::uint32_t magnitude = value < 0 ? 0U - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
  do {
    *--p = static_cast<char>('0' + magnitude % 10U);
    magnitude /= 10U;
  } while (magnitude != 0);
  char* dest = reserve(out, 12);
  if (value < 0) *dest++ = '-';
  const auto length = static_cast<std::size_t>(end - p);
  std::memcpy(dest, p, length);
  out.used = static_cast<std::size_t>(dest + length - out.buffer.get());
}

}  // namespace tree
