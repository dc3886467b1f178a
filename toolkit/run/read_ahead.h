// Reading a zero-terminated list in batches, so that a consumer can look at
// several values before it handles the first (fast/batches.h prefetches their
// paths). Each batch is one value read as readUntilZero reads it, which may
// wait for input, followed by the values that are already whole in the
// input buffer: a batch never waits to be filled, so a run fed slowly goes as
// far with what has arrived as one reading value by value.
//
// Invariant: the list, the problem noted at an early end, the bytes taken
// from the input, and the give-back point while each value is handled are
// those of readUntilZero, since every value taken ahead is one readNumber
// would return next, ended inside the buffer, and is handed on only when it
// is handled. Nothing is read into the buffer while a batch is taken or
// handled, so the places after its values stay where they were.
#pragma once

#include <cstddef>
#include <cstdint>

#include "toolkit/run/input.h"

namespace tree {

// Takes the next number when the whole of it, up to the byte after its last
// digit, is already in the buffer, and readNumber would return it as a
// Number; then `value` holds it and true is returned, and the give-back point
// stays where it was. Otherwise nothing is taken and false is returned, and
// readNumber reads what comes next (waiting for more bytes, or noting the end
// of the list) as it would have.
inline bool takeBufferedNumber(Input& in, std::int32_t& value) {
  const char* const after = bufferedNumber(in.cur, in.end, value);
  if (after == nullptr) return false;
  in.cur = after;
  return true;
}

// The values of one batch, in list order, with where the input stands just
// after each.
template <std::size_t Capacity>
struct Batch {
  std::int32_t values[Capacity];
  const char* after[Capacity]{};
  int count = 0;
  Input* input = nullptr;  // whose give-back point handOn moves

  // Value i is being handled: however the run ends from now on, the input is
  // given back from just after it, as reading value by value would leave it.
  void handOn(int i) const { input->handedOn = after[i]; }
};

// readUntilZero, handing values on in batches of at most Capacity:
// handle(batch) is called for each batch and handles its values in order,
// calling batch.handOn(i) as it starts on value i. The values taken ahead are
// not handed on before that.
template <std::size_t Capacity, class Handle>
void readUntilZeroInBatches(Input& in, Handle&& handle, bool stopOnBadToken = false) {
  Batch<Capacity> batch;
  batch.input = &in;
  std::uint64_t values = 0;
  for (std::int32_t first = 0; nextBeforeZero(in, first, stopOnBadToken, values);) {
    batch.values[0] = first;
    batch.after[0] = in.cur;
    batch.count = 1;
    bool zero = false;
    std::int32_t value = 0;
    while (batch.count < static_cast<int>(Capacity) && takeBufferedNumber(in, value)) {
      if (value == 0) {
        zero = true;
        break;
      }
      batch.values[batch.count] = value;
      batch.after[batch.count++] = in.cur;
    }
    handle(batch);
    if (zero) {
      in.handedOn = in.cur;  // the 0, which ends the list
      return;
    }
    values += static_cast<std::uint64_t>(batch.count);
  }
}

// A look at the values waiting in the reader's buffer, for work that only
// prepares (loading the records their insertions will meet) and must not
// change what is read or when.
//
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
