#include "toolkit/input.h"

#include <poll.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

#include "toolkit/descriptor.h"
#include "toolkit/visible.h"

namespace tree {
namespace {

constexpr std::size_t kInputBufferSize = std::size_t{1} << 16;
// Longest token text quoted in a message.
constexpr std::size_t kTokenShown = 24;

// How a read that found no value ends: with what it found, unless a read of
// the descriptor failed on the way, which wins, since the input ended there.
ReadResult noValue(const Input& in, ReadStatus found) { return {in.readError != 0 ? ReadStatus::ReadError : found, 0}; }

}  // namespace

Input inputFromDescriptor(int fd) {
  Input in;
  in.fd = fd;
  in.buffer = std::make_unique<char[]>(kInputBufferSize);
  in.cur = in.end = in.buffer.get();
  // Asked now, so that giving back is one seek to where the input was
  // settled, whether or not the kernel's offset has moved on with a read
  // whose bytes are not yet at hand.
  in.origin = ::lseek(fd, 0, SEEK_CUR);
  return in;
}

Input inputFromString(std::string_view bytes) {
  Input in;
  in.cur = bytes.data();
  in.end = bytes.data() + bytes.size();
  in.taken = bytes.size();
  return in;
}

bool refill(Input& in) {
  if (in.fd < 0 || in.ended) return false;
  // The bytes at hand are about to be replaced: where the input was settled
  // among them becomes a count, written before the pointer is let go.
  if (const char* at = in.settledAt.word.load(std::memory_order_relaxed); at != nullptr) {
    in.settledBefore.word.store(in.taken - static_cast<std::uint64_t>(in.end - at), std::memory_order_relaxed);
    in.settledAt.word.store(nullptr, std::memory_order_release);
  }
  for (;;) {
    const std::size_t want = in.chunk != 0 && in.chunk < kInputBufferSize ? in.chunk : kInputBufferSize;
    const ssize_t got = ::read(in.fd, in.buffer.get(), want);
    if (got > 0) {
      in.cur = in.buffer.get();
      in.end = in.cur + got;
      in.taken += static_cast<std::uint64_t>(got);
      return true;
    }
    if (got < 0 && retryAfterFailure(in.fd, POLLIN)) continue;
    if (got < 0) in.readError = errno;
    in.ended = true;
    return false;
  }
}

void giveBackUnread(Input& in) {
  if (in.origin < 0) return;
  // `taken` and `end` change only in a refill, while settledAt is null.
  const char* const at = in.settledAt.word.load(std::memory_order_acquire);
  const std::uint64_t used = at != nullptr ? in.taken - static_cast<std::uint64_t>(in.end - at)
                                           : in.settledBefore.word.load(std::memory_order_relaxed);
  ::lseek(in.fd, static_cast<off_t>(static_cast<std::uint64_t>(in.origin) + used), SEEK_SET);
}

ReadResult endOfInput(Input& in) {
  settle(in);
  return noValue(in, ReadStatus::End);
}

ReadResult noteBadToken(Input& in, char sign) {
  // Quote what is at hand without reading further: the token may go on in
  // bytes that have not arrived.
  in.token.clear();
  if (sign != 0) in.token += sign;
  const char* p = in.cur;
  for (; p != in.end && !isSpace(*p) && in.token.size() < kTokenShown; ++p) appendVisible(in.token, *p);
  if (p != in.end && !isSpace(*p)) in.token += "...";
  settle(in);
  return noValue(in, ReadStatus::BadToken);
}

ReadResult finishOutOfRange(Input& in, bool negative, std::uint64_t magnitude) {
  // The number is read to its last digit, as any number is, but only its
  // first digits are kept for the message.
  in.token.assign(negative ? 1 : 0, '-');
  in.token += std::to_string(magnitude);
  bool cut = false;
  while (in.cur != in.end || refill(in)) {
    const char c = *in.cur;
    if (digitValue(c) > 9) break;
    if (in.token.size() < kTokenShown)
      in.token += c;
    else
      cut = true;
    ++in.cur;
  }
  if (cut) in.token += "...";
  settle(in);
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
      what = "not a number: '" + in.token + "'";
      break;
    case ReadStatus::OutOfRange:
      what = "number out of range: " + in.token;
      break;
  }
  what += " (after " + std::to_string(values) + (values == 1 ? " value)" : " values)");
}

}  // namespace tree
