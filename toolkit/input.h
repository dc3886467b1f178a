// Reading the integer lists from standard input.
//
// A number is read as "%d" reads it: white space (blank, tab, newline,
// vertical tab, form feed, carriage return) is skipped, then an optional sign
// and decimal digits are taken, and the first byte that cannot continue the
// number stays unread. So "3-1" is 3 then -1, and "5x" is 5 with "x" left.
//
// A list ends early at the first read that converts nothing: the end of the
// input, a bad token (text that cannot start a number, or a sign without a
// digit after it), a number outside the 32-bit signed range, or a failed read
// of the descriptor, wherever it comes (a number it cuts short is not a value).
// The reader then records in `problem` what it expected and what it found, and
// nothing more is read. Bytes are taken from the descriptor only when the
// number being read needs them, so a reader never waits on input the list does
// not use; a descriptor left non-blocking is waited on as a blocking one would
// be. Whatever was taken beyond the list goes back to a seekable descriptor
// through giveBackUnread.
//
// Invariant: settledAt and settledBefore tell how far the list has used the
// input: up to where the last read of a number stopped (the start, before the
// first), so always just after a number or where reading began, whatever the
// reader is doing at the moment. A signal handler can give the input back
// from them at any instant.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace tree {

// A word that a signal handler may read while the reader writes it: a
// lock-free atomic, so each load and store is whole. Copied as a plain value,
// so that an Input can still be moved.
template <class T>
struct SignalSafe {
  static_assert(std::atomic<T>::is_always_lock_free, "a signal handler reads it");
  std::atomic<T> word;
  SignalSafe(T value = T{}) : word(value) {}  // NOLINT(google-explicit-constructor): stands for a T
  SignalSafe(const SignalSafe& other) : word(other.word.load(std::memory_order_relaxed)) {}
  SignalSafe& operator=(const SignalSafe& other) {
    word.store(other.word.load(std::memory_order_relaxed), std::memory_order_relaxed);
    return *this;
  }
  ~SignalSafe() = default;
};

struct Input {
  int fd = -1;                     // descriptor to refill from; -1 when all bytes are in memory
  std::unique_ptr<char[]> buffer;  // refill buffer, for a descriptor
  const char* cur = nullptr;       // next unread byte
  const char* end = nullptr;       // end of the bytes at hand
  std::size_t chunk = 0;           // most bytes taken per read; 0 takes a whole buffer
  bool ended = false;              // the descriptor is never read again
  int readError = 0;               // errno of a failed read, which also ends the input
  std::string token;               // the last bad or out-of-range token, for messages: its
                                   // first 24 bytes, then "..." where it goes on
  std::string problem;             // why the list ended early; empty when it ended normally
  std::int64_t origin = -1;        // a seekable descriptor's offset when reading began; -1 for any other input
  std::uint64_t taken = 0;         // bytes of the input up to `end`
  // Where the last read of a number stopped: a byte of the bytes at hand, or
  // null from the refill that replaced them to the next read's end, and then
  // settledBefore counts the bytes of the input up to there.
  SignalSafe<const char*> settledAt = nullptr;
  SignalSafe<std::uint64_t> settledBefore = 0;
};

Input inputFromDescriptor(int fd);
// Views `bytes`, which must outlive the Input.
Input inputFromString(std::string_view bytes);

// Brings in more bytes; false once the input has ended or a read has failed.
bool refill(Input& in);

// Moves a seekable descriptor's offset back over the bytes taken but not
// used, so that the next reader of the file starts where "%d" would have left
// it. A pipe or terminal cannot take bytes back; those are lost. Reads only
// the two settled words and fields that change while settledAt is null, and
// makes one lseek, so a signal handler may call it at any moment.
void giveBackUnread(Input& in);

// Records that the list has used the input up to in.cur: after a read of a
// number, or where a reader puts in.cur back. One store, on the path of every
// value.
inline void settle(Input& in) { in.settledAt.word.store(in.cur, std::memory_order_release); }

enum class ReadStatus : std::uint8_t { Number, End, BadToken, OutOfRange, ReadError };

struct ReadResult {
  ReadStatus status;
  std::int32_t value;  // meaningful for ReadStatus::Number only
};

// White space as "%d" skips it: blank, \t, \n, \v, \f and \r.
inline bool isSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The value of a decimal digit; more than 9 for any other byte.
inline unsigned digitValue(char c) { return static_cast<unsigned char>(c - '0'); }

// The number that starts at `p`, after white space, when the whole of it, up
// to the byte after its last digit, lies before `end` and readNumber would
// return it as a Number: `value` holds it and the byte after it is returned.
// Otherwise nullptr: the bytes at hand do not settle it (more digits may
// follow), or readNumber would end the list there or take it the slow way (a
// word, a number of more than ten digits). Reads nothing, consumes nothing.
inline const char* bufferedNumber(const char* p, const char* end, std::int32_t& value) {
  constexpr std::ptrdiff_t kMostDigits = 10;
  while (p != end && isSpace(*p)) ++p;
  if (p == end) return nullptr;
  const bool negative = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  if (p == end || digitValue(*p) > 9) return nullptr;
  // Ten digits always fit in 64 bits, so the range is checked once, after them.
  const char* const digits = p;
  const char* const stop = end - p > kMostDigits ? p + kMostDigits : end;
  std::uint64_t magnitude = 0;
  for (; p != stop && digitValue(*p) <= 9; ++p) magnitude = magnitude * 10 + digitValue(*p);
  if (p == end) return nullptr;
  if (p - digits == kMostDigits && digitValue(*p) <= 9) return nullptr;
  const std::uint64_t limit = negative ? std::uint64_t{1} << 31 : (std::uint64_t{1} << 31) - 1;
  if (magnitude > limit) return nullptr;
  const auto low = static_cast<std::uint32_t>(magnitude);
  value = static_cast<std::int32_t>(negative ? 0U - low : low);
  return p;
}

// Slow paths of readNumber, kept out of line: each ends a read that found no
// value (where a failed read of the descriptor wins over what was found), and
// settles the input where it stopped.
ReadResult endOfInput(Input& in);
ReadResult noteBadToken(Input& in, char sign);
ReadResult finishOutOfRange(Input& in, bool negative, std::uint64_t magnitude);

// Reads one number as "%d" does, and settles the input where it stopped: at
// every return, where in.cur is at hand. Aligned to a cache line, so that the
// speed of its loops does not change with the size of the code placed before
// it (32 bytes further on cost a program that only reads a tenth of its time).
[[gnu::aligned(64)]] inline ReadResult readNumber(Input& in) {
  for (;;) {
    if (in.cur == in.end && !refill(in)) return endOfInput(in);
    if (!isSpace(*in.cur)) break;
    ++in.cur;
  }
  bool negative = false;
  char sign = 0;
  if (*in.cur == '-' || *in.cur == '+') {
    sign = *in.cur;
    negative = sign == '-';
    ++in.cur;
  }
  if ((in.cur == in.end && !refill(in)) || digitValue(*in.cur) > 9) return noteBadToken(in, sign);
  // The largest magnitude of a 32-bit value: 2^31 for negatives, 2^31 - 1 otherwise.
  const std::uint64_t limit = negative ? std::uint64_t{1} << 31 : (std::uint64_t{1} << 31) - 1;
  std::uint64_t magnitude = 0;
  for (;;) {
    const unsigned digit = digitValue(*in.cur);
    if (digit > 9) break;
    magnitude = magnitude * 10 + digit;
    ++in.cur;
    if (magnitude > limit) return finishOutOfRange(in, negative, magnitude);
    if (in.cur == in.end && !refill(in)) {
      // A number that a failed read cut short is not a value.
      if (in.readError != 0) {
        settle(in);
        return {ReadStatus::ReadError, 0};
      }
      break;
    }
  }
  settle(in);
  // Negated in unsigned arithmetic, so that 2^31 gives the most negative value.
  const auto low = static_cast<std::uint32_t>(magnitude);
  return {ReadStatus::Number, static_cast<std::int32_t>(negative ? 0U - low : low)};
}

// Records in in.problem why the list ended early: `ended` says what was missing
// when the input ran out; `values` is how many list values had been read.
void noteEarlyEnd(Input& in, ReadStatus status, std::string_view ended, std::uint64_t values);
std::string expectedValues(std::int32_t count);

// Reads the next value of a list ended by the value 0 into `value`; false
// where the list ends there, at its 0 or early (noted, unless a bad token ends
// the list under stopOnBadToken). `values` is how many were read before.
inline bool nextBeforeZero(Input& in, std::int32_t& value, bool stopOnBadToken, std::uint64_t values) {
  const ReadResult read = readNumber(in);
  if (read.status != ReadStatus::Number) {
    if (read.status != ReadStatus::BadToken || !stopOnBadToken)
      noteEarlyEnd(in, read.status, "input ended before the terminating 0", values);
    return false;
  }
  value = read.value;
  return value != 0;
}

// Reads a list ended by the value 0 (which is not handed on), calling
// insert(value) for each value right after reading it. Under stopOnBadToken a
// bad token ends the list as the 0 does.
template <class Insert>
void readUntilZero(Input& in, Insert&& insert, bool stopOnBadToken = false) {
  std::uint64_t values = 0;
  for (std::int32_t value = 0; nextBeforeZero(in, value, stopOnBadToken, values); ++values) insert(value);
}

// Reads a count n and then n values, calling insert(value) for each right
// after reading it. A count of 0 or less is an empty list.
template <class Insert>
void readCounted(Input& in, Insert&& insert) {
  const ReadResult count = readNumber(in);
  if (count.status != ReadStatus::Number) {
    noteEarlyEnd(in, count.status, "input ended before the count", 0);
    return;
  }
  for (std::int32_t i = 0; i < count.value; ++i) {
    const ReadResult read = readNumber(in);
    if (read.status != ReadStatus::Number) {
      noteEarlyEnd(in, read.status, expectedValues(count.value), static_cast<std::uint64_t>(i));
      return;
    }
    insert(read.value);
  }
}

}  // namespace tree
