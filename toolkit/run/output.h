// The one buffered writer that every program writes its standard output with.
//
// Bytes collect in a heap buffer and go out in large writes. The first failed
// write throws WriteError, which ends the run: once nobody takes the output,
// reading and composing more of it is wasted work. A descriptor left
// non-blocking is waited on as a blocking one would be.
#pragma once

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <string_view>

namespace tree {

struct Program;

struct Output {
  int fd = -1;            // destination descriptor; -1 collects into `collected`
  std::string collected;  // everything written, when fd is -1
  std::unique_ptr<char[]> buffer;
  std::size_t used = 0;
  std::size_t chunk = 0;  // most bytes handed over per write; 0 hands over all at once
  // The last byte handed on, which tells whether the output left a line
  // unfinished; a newline before any.
  char last = '\n';
  // Where set, the run writes in place of its usual output the DOT graph of
  // its trees that this, its program's record, describes (show/program_graph.h).
  const Program* dot = nullptr;
};

// Thrown by the first write to the descriptor that fails.
struct WriteError : std::exception {
  explicit WriteError(int errorNumber) : error(errorNumber) {}
  const char* what() const noexcept override { return "write error"; }
  int error;  // errno of the failed write
};

inline constexpr std::size_t kOutputBufferSize = std::size_t{1} << 16;

Output outputToDescriptor(int fd);
Output outputToString();

// Hands the buffered bytes on; throws WriteError if a write fails.
void flush(Output& out);

// Room for at least `count` more bytes at buffer[used]; `count` must not exceed
// the buffer size.
inline char* reserve(Output& out, std::size_t count) {
  if (kOutputBufferSize - out.used < count) flush(out);
  return out.buffer.get() + out.used;
}

// `count` bytes made by fill(dest, part) in parts as large as the buffer has
// room for, the buffer handed on whenever it is full.
template <class Fill>
void fillInParts(Output& out, std::size_t count, Fill&& fill) {
  while (count > 0) {
    if (out.used == kOutputBufferSize) flush(out);
    const std::size_t part = count < kOutputBufferSize - out.used ? count : kOutputBufferSize - out.used;
    fill(out.buffer.get() + out.used, part);
    out.used += part;
    count -= part;
  }
}

inline void writeBytes(Output& out, const char* bytes, std::size_t count) {
  if (count <= kOutputBufferSize - out.used) {
    std::memcpy(out.buffer.get() + out.used, bytes, count);
    out.used += count;
    return;
  }
  fillInParts(out, count, [&bytes](char* dest, std::size_t part) {
    std::memcpy(dest, bytes, part);
    bytes += part;
  });
}

inline void writeText(Output& out, std::string_view text) { writeBytes(out, text.data(), text.size()); }

inline void writeChar(Output& out, char c) {
  if (out.used == kOutputBufferSize) flush(out);
  out.buffer[out.used++] = c;
}

// `count` copies of `c`, filled straight into the buffer.
inline void writeFill(Output& out, char c, std::size_t count) {
  fillInParts(out, count, [c](char* dest, std::size_t part) { std::memset(dest, c, part); });
}

// `value` in decimal as "%d" writes it.
inline void writeInt(Output& out, std::int32_t value) {
  constexpr std::size_t kLongest = 11;  // "-2147483648"
  char* dest = reserve(out, kLongest);
  out.used = static_cast<std::size_t>(std::to_chars(dest, dest + kLongest, value).ptr - out.buffer.get());
}

}  // namespace tree
