// The one buffered writer that every program writes its standard output with.
//
// Bytes collect in a heap buffer and go out in large writes. The first failed
// write throws WriteError, which ends the run: once nobody takes the output,
// reading and composing more of it is wasted work. A descriptor left
// non-blocking is waited on as a blocking one would be.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <string_view>

#include "toolkit/run/digit_words.h"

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
  // Where set, the run writes in place of its usual output the trace of its
  // insertions (show/steps.h), as this, its program's record, names its tree;
  // with `dot` set too, a graph for each step.
  const Program* steps = nullptr;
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

// Room for the longest number formatNumber writes, "4294967295", and for the
// longest formatInt writes, "-2147483648".
inline constexpr std::size_t kLongestNumber = 10;
inline constexpr std::size_t kLongestInt = 11;

// Writes `number` in decimal at `dest`, which has kLongestNumber bytes of
// room, and returns the end of it; bytes of the room after the end may be
// overwritten. Digits are made eight at a time (digit_words.h) and stored
// whole, so that the only branch is on whether there are more than eight.
inline char* formatNumber(char* dest, std::uint32_t number) {
  constexpr std::uint32_t kEightDigits = 100'000'000;
  if (number >= kEightDigits) {
    const std::uint32_t high = number / kEightDigits;  // 1 to 42
    const bool two = high >= 10;
    dest[0] = static_cast<char>('0' + high / 10);
    dest[static_cast<int>(two)] = static_cast<char>('0' + high % 10);
    dest += 1 + static_cast<int>(two);
    storeEight(dest, eightDigits(number % kEightDigits) + kZeroDigits);
    return dest + 8;
  }
  const std::uint64_t digits = eightDigits(number);
  // The leading zeros to drop, all but the last digit of a 0.
  const int zeros = std::min(std::countr_zero(digits) / 8, 7);
  storeEight(dest, (digits + kZeroDigits) >> (8 * zeros));
  return dest + 8 - zeros;
}

// Writes `value` as "%d" does at `dest`, which has kLongestInt bytes of room,
// as formatNumber does; the sign is stored always and stepped over where
// there is none.
inline char* formatInt(char* dest, std::int32_t value) {
  const std::uint32_t magnitude =
      value < 0 ? 0U - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
  *dest = '-';
  return formatNumber(dest + static_cast<int>(value < 0), magnitude);
}

// `value` in decimal as "%d" writes it.
inline void writeInt(Output& out, std::int32_t value) {
  char* const dest = reserve(out, kLongestInt);
  out.used = static_cast<std::size_t>(formatInt(dest, value) - out.buffer.get());
}

}  // namespace tree
