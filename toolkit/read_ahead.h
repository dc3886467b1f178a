// Reading a zero-terminated list in batches, so that a consumer can look at
// several values before it handles the first (avl_fast.h prefetches their
// paths). Each batch is one value read as readUntilZero reads it, which may
// wait for input, followed by the values that are already whole in the
// input buffer: a batch never waits to be filled, so a run fed slowly goes as
// far with what has arrived as one reading value by value.
//
// Invariant: the list, the problem noted at an early end, and the bytes taken
// from the input are those of readUntilZero, since every value taken ahead is
// one readNumber would return next, ended inside the buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

#include "toolkit/input.h"

namespace tree {

// Takes the next number when the whole of it, up to the byte after its last
// digit, is already in the buffer, and readNumber would return it as a
// Number; then `value` holds it and true is returned. Otherwise nothing is
// taken and false is returned, and readNumber reads what comes next (waiting
// for more bytes, or noting the end of the list) as it would have. The caller
// settles the input (input.h) once it has taken what it will.
inline bool takeBufferedNumber(Input& in, std::int32_t& value) {
  const char* const after = bufferedNumber(in.cur, in.end, value);
  if (after == nullptr) return false;
  in.cur = after;
  return true;
}

// The values of one batch, in list order, and where the input stood after
// each, so that a run cut short by memory leaves the input where reading
// value by value would have left it.
template <std::size_t Capacity>
struct Batch {
  std::int32_t values[Capacity];
  const char* after[Capacity];
  int count = 0;
  int done = 0;  // values handled so far; the consumer counts them
};

// readUntilZero, handing values on in batches of at most Capacity:
// handle(batch) is called for each batch, handles its values in order, and
// counts each in `batch.done` once it is handled. If it runs out of memory,
// the input is put back to just after the value it was handling.
template <std::size_t Capacity, class Handle>
void readUntilZeroInBatches(Input& in, Handle&& handle, bool stopOnBadToken = false) {
  Batch<Capacity> batch;
  std::uint64_t values = 0;
  for (std::int32_t first = 0; nextBeforeZero(in, first, stopOnBadToken, values);) {
    batch.values[0] = first;
    batch.after[0] = in.cur;
    batch.count = 1;
    batch.done = 0;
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
    // Once for the batch: until here the input stays settled after its first value.
    settle(in);
    try {
      handle(batch);
    } catch (const std::bad_alloc&) {
      in.cur = batch.after[batch.done];
      settle(in);
      throw;
    }
    if (zero) return;
    values += static_cast<std::uint64_t>(batch.count);
  }
}

}  // namespace tree
