#include "toolkit/run/input.h"

#include <poll.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstring>

#include "toolkit/run/descriptor.h"
#include "toolkit/run/visible.h"

namespace tree {
namespace {

constexpr std::size_t kInputBufferSize = std::size_t{1} << 16;
// Longest token text quoted in a message.
constexpr std::size_t kTokenShown = 24;

// How a read that found no value ends: with what it found, unless a read of
// the descriptor failed on the way, which wins, since the input ended there.
ReadResult noValue(const Input& in, ReadStatus found) { return {in.readError != 0 ? ReadStatus::ReadError : found, 0}; }

// Quotes more of a word in `token`: the bytes of [p, end) up to white space,
// made visible while fewer than kTokenShown of the word are quoted, then "..."
// for the first byte past them. The cut counts the word's bytes, not their
// escapes. `quoted` counts the word's bytes taken, kTokenShown + 1 once the
// marker is there; returns where the quote stopped.
const char* quoteWord(std::string& token, std::size_t& quoted, const char* p, const char* end) {
  for (; p != end && !isSpace(*p) && quoted <= kTokenShown; ++p, ++quoted) {
    if (quoted < kTokenShown)
      appendVisible(token, *p);
    else
      token += "...";
  }
  return p;
}

// Completes the quote of a bad token that ran to the end of the bytes at hand,
// reading on only until the quote is settled: the byte after its first
// kTokenShown, white space, or the end of the input or a failed read, which
// ends the word there. The bytes read go back to a seekable descriptor at once,
// before anything is allocated, so that the bytes at hand still end at its
// offset and giveBackUnread leaves it where it would have; a pipe loses them.
void readRestOfToken(Input& in) {
  std::size_t quoted = in.openToken;
  if (quoted == 0) return;
  in.openToken = 0;
  char more[kTokenShown + 1];
  const std::size_t wanted = kTokenShown + 1 - quoted;
  std::size_t taken = 0;  // bytes read on
  std::size_t word = 0;   // of them, those before any white space
  while (word == taken && taken < wanted) {
    const std::size_t want = in.chunk != 0 && in.chunk < wanted - taken ? in.chunk : wanted - taken;
    const ssize_t got = ::read(in.fd, more + taken, want);
    if (got < 0 && retryAfterFailure(in.fd, POLLIN)) continue;
    if (got <= 0) break;
    taken += static_cast<std::size_t>(got);
    while (word != taken && !isSpace(more[word])) ++word;
  }
#ifndef TREE_PLAIN_SYSTEM
  if (taken != 0) ::lseek(in.fd, -static_cast<off_t>(taken), SEEK_CUR);
#endif
  quoteWord(in.token, quoted, more, more + word);
}

}  // namespace

Input inputFromDescriptor(int fd) {
  Input in;
  in.fd = fd;
  in.buffer = std::make_unique<char[]>(kInputBufferSize);
  in.cur = in.end = in.handedOn = in.buffer.get();
  // Where the give-back point goes is kept as an offset from the start, so
  // that the way back never depends on how far a read has got.
#ifndef TREE_PLAIN_SYSTEM
  in.bufferAt = ::lseek(fd, 0, SEEK_CUR);
#else
  in.bufferAt = -1;  // the plain build gives nothing back: its input is a stream
#endif
  return in;
}

Input inputFromString(std::string_view bytes) {
  Input in;
  in.cur = in.handedOn = bytes.data();
  in.end = bytes.data() + bytes.size();
  return in;
}

bool refill(Input& in) {
  if (in.fd < 0 || in.ended) return false;
  if (in.bufferAt >= 0) {
    // The bytes at hand are about to go. A give-back point among them is kept
    // as its offset first, and the buffer moves on only once the point no
    // longer lies in it: the fences keep these stores in this order for a
    // signal handler that gives the input back between any two of them.
    if (in.handedOn != nullptr) in.handedAt = in.bufferAt + (in.handedOn - in.buffer.get());
    std::atomic_signal_fence(std::memory_order_seq_cst);
    in.handedOn = nullptr;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    in.bufferAt += in.end - in.buffer.get();
  }
  in.cur = in.end = in.buffer.get();
  for (;;) {
    const std::size_t want = in.chunk != 0 && in.chunk < kInputBufferSize ? in.chunk : kInputBufferSize;
    const ssize_t got = ::read(in.fd, in.buffer.get(), want);
    if (got > 0) {
      in.cur = in.buffer.get();
      in.end = in.cur + got;
      return true;
    }
    if (got < 0 && retryAfterFailure(in.fd, POLLIN)) continue;
    if (got < 0) in.readError = errno;
    in.ended = true;
    return false;
  }
}

void giveBackUnread(const Input& in) {
  const char* const handedOn = in.handedOn;
  if (in.bufferAt < 0 || handedOn == in.end) return;  // cannot seek, or nothing taken past the point
  ::lseek(in.fd, handedOn != nullptr ? in.bufferAt + (handedOn - in.buffer.get()) : in.handedAt, SEEK_SET);
}

ReadResult endOfInput(const Input& in) { return noValue(in, ReadStatus::End); }

ReadResult noteBadToken(Input& in, char sign) {
  in.handedOn = in.cur;
  in.token.clear();
  std::size_t quoted = 0;
  if (sign != 0) {
    in.token += sign;
    quoted = 1;
  }
  const char* const stop = quoteWord(in.token, quoted, in.cur, in.end);
  // What the bytes at hand leave open is read only if the token is reported,
  // since a reader that stops at a bad token must not wait for more of it.
  in.openToken = stop == in.end && quoted <= kTokenShown && in.fd >= 0 && !in.ended ? quoted : 0;
  return noValue(in, ReadStatus::BadToken);
}

ReadResult finishOutOfRange(Input& in, bool negative, std::uint64_t magnitude) {
  // The number is read to its last digit, as any number is, but only its
  // first digits are kept for the message, here until the reading is done.
  // The magnitude has at most eleven digits, just past the 32-bit range.
  char shown[kTokenShown];
  std::size_t length = 0;
  if (negative) shown[length++] = '-';
  length = static_cast<std::size_t>(std::to_chars(shown + length, shown + kTokenShown, magnitude).ptr - shown);
  bool cut = false;
  while (in.cur != in.end || refill(in)) {
    const char c = *in.cur;
    if (digitValue(c) > 9) break;
    if (length < kTokenShown)
      shown[length++] = c;
    else
      cut = true;
    ++in.cur;
  }
  in.handedOn = in.cur;
  in.token.assign(shown, length);
  if (cut) in.token += "...";
  return noValue(in, ReadStatus::OutOfRange);
}

std::string expectedValues(std::int32_t count) {
  return "expected " + std::to_string(count) + (count == 1 ? " value" : " values") + ", input ended";
}

void noteEarlyEnd(Input& in, ReadStatus status, std::string_view ended, std::uint64_t values) {
  std::string& what = in.problem;
  switch (status) {
    case ReadStatus::Number:
      return;
    case ReadStatus::End:
      what = ended;
      break;
    case ReadStatus::ReadError:
      what = std::string("read error: ") + std::strerror(in.readError);
      break;
    case ReadStatus::BadToken:
      readRestOfToken(in);
      what = "not a number: '" + in.token + "'";
      break;
    case ReadStatus::OutOfRange:
      what = "number out of range: " + in.token;
      break;
  }
  what += " (after " + std::to_string(values) + (values == 1 ? " value)" : " values)");
}

}  // namespace tree
