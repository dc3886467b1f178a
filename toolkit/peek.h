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
  int count = 0;
  std::int32_t value = 0;
  while (count < most && (p = bufferedNumber(p, in.end, value)) != nullptr && value != 0) values[count++] = value;
  return count;
}

}  // namespace tree
