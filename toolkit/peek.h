// A look at the values waiting in the reader's buffer, for work that only
// prepares (loading the records their insertions will meet) and must not
// change what is read or when.
#pragma once

#include <cstdint>

#include "toolkit/input.h"

namespace tree {

// Writes to `values` up to `most` of the numbers that follow in.cur in the
// bytes already at hand, in order, and returns how many. Nothing is consumed
// and nothing is read from the descriptor. Only plain numbers ended by a byte
// already at hand are taken; the look stops before anything else (the end of
// the bytes at hand, a token that is not a number, a number out of range,
// a 0), so what it returns is a prefix of what the reader will deliver.
inline int peekValues(const Input& in, std::int32_t* values, int most) {
  const char* p = in.cur;
  const char* const end = in.end;
  int count = 0;
  while (count < most) {
    while (p != end && (*p == ' ' || (*p >= '\t' && *p <= '\r'))) ++p;
    if (p == end) break;
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    std::int64_t magnitude = 0;
    int digits = 0;
    for (; p != end && static_cast<unsigned char>(*p - '0') <= 9 && digits <= 10; ++p, ++digits)
      magnitude = magnitude * 10 + (*p - '0');
    if (p == end || digits == 0 || digits > 10) break;
    const std::int64_t value = negative ? -magnitude : magnitude;
    if (value == 0 || value < INT32_MIN || value > INT32_MAX) break;
    values[count++] = static_cast<std::int32_t>(value);
  }
  return count;
}

}  // namespace tree
