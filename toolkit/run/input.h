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
// through giveBackUnread. A bad token that ends the list is quoted by its
// first 24 bytes; where it is reported and the bytes at hand end inside them,
// noteEarlyEnd reads on as far as the quote needs, and no further, and puts
// what it read back on a seekable descriptor at once.
//
// The give-back point is the byte just after the last one handed on to the
// program: the readers move it past each value as they hand the value on,
// and to where the reading stopped once the list has ended (after its 0 or
// its last value, or where whatever ended it early begins or, for a number
// out of range, ends). So however a run ends, at the end of its list or
// while it handles a value (memory, a failed write, a signal), the input is
// left where reading value by value would leave it.
#pragma once

#include <sys/types.h>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "toolkit/run/digit_words.h"

namespace tree {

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
  std::size_t openToken = 0;       // bytes of a bad token quoted so far, where they run to the end
                                   // of the bytes at hand and it may go on; 0 once the quote is settled
  std::string problem;             // why the list ended early; empty when it ended normally
  // The give-back point, in the bytes at hand; null from a refill until the
  // next value is handed on, when it lies in bytes read before, at handedAt.
  const char* handedOn = nullptr;
  off_t bufferAt = -1;  // offset of buffer[0] in the descriptor; -1 where it cannot seek
  off_t handedAt = 0;   // offset of the give-back point while handedOn is null
};

Input inputFromDescriptor(int fd);
// Views `bytes`, which must outlive the Input.
Input inputFromString(std::string_view bytes);

// Brings in more bytes once those at hand are all taken; false once the
// input has ended or a read has failed.
bool refill(Input& in);

// Moves a seekable descriptor's offset back to the give-back point, so that
// the next reader of the file starts where reading value by value with "%d"
// would have left it. A pipe or terminal cannot take bytes back; those are
// lost. Only seeks, so a signal handler may call it at any moment; calling it
// again seeks to the same place.
void giveBackUnread(const Input& in);

enum class ReadStatus : std::uint8_t { Number, End, BadToken, OutOfRange, ReadError };

struct ReadResult {
  ReadStatus status;
  std::int32_t value;  // meaningful for ReadStatus::Number only
};

// White space as "%d" skips it: blank, \t, \n, \v, \f and \r.
inline bool isSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The value of a decimal digit; more than 9 for any other byte.
inline unsigned digitValue(char c) { return static_cast<unsigned char>(c - '0'); }

// Bytes that must lie at hand from a number's first byte for wideNumber: a
// sign and two words of digits.
inline constexpr std::ptrdiff_t kWideSpan = 17;

// The number at `p`, with kWideSpan bytes at hand from it, read a word at a
// time, without a branch on its sign or its length in the common case of
// nine or ten digits. Where it has at most ten digits and fits 32 bits,
// `value` holds it and the byte after it is returned; otherwise nullptr, and
// the byte-by-byte reading settles it (no number, out of range, leading zeros
// past ten digits).
[[gnu::always_inline]] inline const char* wideNumber(const char* p, std::int32_t& value) {
  const bool negative = *p == '-';
  p += static_cast<int>(negative || *p == '+');
  const std::uint64_t first = loadEight(p) ^ kZeroDigits;
  const int count = leadingDigits(first);
  if (count == 0) return nullptr;
  std::uint64_t magnitude = 0;
  int length = count;
  if (count < 8) {
    magnitude = digitsValue(first, count);
  } else {
    // Up to two digits more, joined without a branch on how many: weighed
    // by a table, in which a byte that is not in the number weighs nothing.
    const std::uint64_t second = loadEight(p + 8) ^ kZeroDigits;
    const int more = leadingDigits(second);
    if (more > 2) return nullptr;
    struct Weights {
      std::uint32_t first, ninth, tenth;
    };
    static constexpr Weights kWeights[] = {{1, 0, 0}, {10, 1, 0}, {100, 10, 1}};
    const Weights& weights = kWeights[more];
    magnitude = std::uint64_t{digitsValue(first, 8)} * weights.first + (second & 0xFF) * weights.ninth +
                ((second >> 8) & 0xFF) * weights.tenth;
    length = 8 + more;
  }
  // The largest magnitude of a 32-bit value: 2^31 for negatives, 2^31 - 1 otherwise.
  if (magnitude > (std::uint64_t{1} << 31) - 1 + static_cast<std::uint64_t>(negative)) return nullptr;
  // Negated in unsigned arithmetic, so that 2^31 gives the most negative value.
  const auto low = static_cast<std::uint32_t>(magnitude);
  value = static_cast<std::int32_t>(negative ? 0U - low : low);
  return p + length;
}

// The number that starts at `p`, after white space, when the whole of it, up
// to the byte after its last digit, lies before `end` and readNumber would
// return it as a Number: `value` holds it and the byte after it is returned.
// Otherwise nullptr: the bytes at hand do not settle it (more digits may
// follow), or readNumber would end the list there or take it the slow way (a
// word, a number of more than ten digits). Reads nothing, consumes nothing.
inline const char* bufferedNumber(const char* p, const char* end, std::int32_t& value) {
  constexpr std::ptrdiff_t kMostDigits = 10;
  while (p != end && isSpace(*p)) ++p;
  // With a wide span at hand, whatever wideNumber does not take is no such number.
  if (end - p >= kWideSpan) return wideNumber(p, value);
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

// Slow paths of readNumber, kept out of line and marked cold, so that the
// code of the hot loops it is inlined into stays together: each ends a read
// that found no value (where a failed read of the descriptor wins over what
// was found). The list ends there, so the two that quote the token move the
// give-back point to where the reading stopped before they make the quote:
// it needs memory, which may be what has run out.
[[gnu::cold]] ReadResult endOfInput(const Input& in);
[[gnu::cold]] ReadResult noteBadToken(Input& in, char sign);
[[gnu::cold]] ReadResult finishOutOfRange(Input& in, bool negative, std::uint64_t magnitude);

// Reads one number as "%d" does.
inline ReadResult readNumber(Input& in) {
  for (;;) {
    if (in.cur == in.end && !refill(in)) return endOfInput(in);
    if (!isSpace(*in.cur)) break;
    ++in.cur;
  }
  if (in.end - in.cur >= kWideSpan) {
    std::int32_t value = 0;
    if (const char* const after = wideNumber(in.cur, value); after != nullptr) {
      in.cur = after;
      return {ReadStatus::Number, value};
    }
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
      if (in.readError != 0) return {ReadStatus::ReadError, 0};
      break;
    }
  }
  // Negated in unsigned arithmetic, so that 2^31 gives the most negative value.
  const auto low = static_cast<std::uint32_t>(magnitude);
  return {ReadStatus::Number, static_cast<std::int32_t>(negative ? 0U - low : low)};
}

// Records in in.problem why the list ended early: `ended` says what was missing
// when the input ran out; `values` is how many list values had been read. A
// bad token is read on, where its quote needs it.
void noteEarlyEnd(Input& in, ReadStatus status, std::string_view ended, std::uint64_t values);
std::string expectedValues(std::int32_t count);

// Reads the next value of a list ended by the value 0 into `value`; false
// where the list ends there, at its 0 or early (noted, unless a bad token ends
// the list under stopOnBadToken). `values` is how many were read before.
inline bool nextBeforeZero(Input& in, std::int32_t& value, bool stopOnBadToken, std::uint64_t values) {
  const ReadResult read = readNumber(in);
  in.handedOn = in.cur;  // the value, or the end of the list, is handed on once read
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
  in.handedOn = in.cur;
  if (count.status != ReadStatus::Number) {
    noteEarlyEnd(in, count.status, "input ended before the count", 0);
    return;
  }
  for (std::int32_t i = 0; i < count.value; ++i) {
    const ReadResult read = readNumber(in);
    in.handedOn = in.cur;
    if (read.status != ReadStatus::Number) {
      noteEarlyEnd(in, read.status, expectedValues(count.value), static_cast<std::uint64_t>(i));
      return;
    }
    insert(read.value);
  }
}

}  // namespace tree
