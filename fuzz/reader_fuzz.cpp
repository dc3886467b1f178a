// Fuzzes the list readers against a plain scanner written straight from the
// reading rules: every read must give the same status, value and position,
// and both list forms must hand on the same values and end where it does; read
// from a file, the list must end with the same message as in memory and leave
// the file's offset where its last read ended.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

#include "toolkit/run/input.h"

namespace {

using tree::ReadStatus;

struct Scan {
  ReadStatus status;
  std::int32_t value;
  std::size_t next;  // where the following read starts
};

bool space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool digit(char c) { return c >= '0' && c <= '9'; }

// One "%d" read starting at `at`.
Scan scanNumber(std::string_view text, std::size_t at) {
  while (at < text.size() && space(text[at])) ++at;
  if (at == text.size()) return {ReadStatus::End, 0, at};
  bool negative = false;
  if (text[at] == '+' || text[at] == '-') negative = text[at++] == '-';
  // A sign is taken even when no digit follows it; the byte after it stays.
  if (at == text.size() || !digit(text[at])) return {ReadStatus::BadToken, 0, at};
  const std::size_t start = at;
  while (at < text.size() && digit(text[at])) ++at;
  std::string digits(text.substr(start, at - start));
  const std::size_t first = digits.find_first_not_of('0');
  digits = first == std::string::npos ? "0" : digits.substr(first);
  const std::string limit = negative ? "2147483648" : "2147483647";
  if (digits.size() > limit.size() || (digits.size() == limit.size() && digits > limit))
    return {ReadStatus::OutOfRange, 0, at};
  const long long magnitude = std::stoll(digits);
  return {ReadStatus::Number, static_cast<std::int32_t>(negative ? -magnitude : magnitude), at};
}

struct ScannedList {
  std::vector<std::int32_t> values;
  bool malformed = false;
  std::size_t next = 0;  // where the list's last read ended
};

ScannedList scanUntilZero(std::string_view text, bool stopOnBadToken) {
  ScannedList list;
  std::size_t at = 0;
  for (;;) {
    const Scan s = scanNumber(text, at);
    at = list.next = s.next;
    if (s.status != ReadStatus::Number) {
      list.malformed = !(stopOnBadToken && s.status == ReadStatus::BadToken);
      return list;
    }
    if (s.value == 0) return list;
    list.values.push_back(s.value);
  }
}

ScannedList scanCounted(std::string_view text) {
  ScannedList list;
  Scan s = scanNumber(text, 0);
  if (s.status != ReadStatus::Number) {
    list.malformed = true;
    return list;
  }
  for (std::int32_t i = 0; i < s.value; ++i) {
    const Scan v = scanNumber(text, s.next);
    if (v.status != ReadStatus::Number) {
      list.malformed = true;
      return list;
    }
    list.values.push_back(v.value);
    s.next = v.next;
  }
  return list;
}

void check(bool ok) {
  if (!ok) std::abort();
}

std::string afterValues(std::size_t n) { return " (after " + std::to_string(n) + (n == 1 ? " value)" : " values)"); }

void checkList(const ScannedList& expected, const std::vector<std::int32_t>& values, const tree::Input& in) {
  check(values == expected.values);
  check(in.handedOn == in.cur);  // a run that ends now gives back from where the reading stopped
  check(in.problem.empty() != expected.malformed);
  if (expected.malformed) {
    const std::string after = afterValues(values.size());
    check(in.problem.size() > after.size() &&
          in.problem.compare(in.problem.size() - after.size(), after.size(), after) == 0);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  // Single reads, continued past out-of-range numbers (whose digits are all
  // taken) until the input ends or a bad token stops everything.
  {
    tree::Input in = tree::inputFromString(text);
    std::size_t at = 0;
    for (int reads = 0; reads <= static_cast<int>(size); ++reads) {
      const Scan expected = scanNumber(text, at);
      const tree::ReadResult got = tree::readNumber(in);
      check(got.status == expected.status);
      if (got.status == ReadStatus::Number) check(got.value == expected.value);
      check(static_cast<std::size_t>(in.cur - text.data()) == expected.next);
      at = expected.next;
      if (got.status == ReadStatus::End || got.status == ReadStatus::BadToken) break;
    }
  }

  std::string problem;  // of the zero-terminated list read from memory
  for (const bool stop : {false, true}) {
    tree::Input in = tree::inputFromString(text);
    std::vector<std::int32_t> values;
    tree::readUntilZero(
        in, [&values](std::int32_t v) { values.push_back(v); }, stop);
    checkList(scanUntilZero(text, stop), values, in);
    if (!stop) problem = in.problem;
  }
  {
    // A huge count with few values must end at the input, having kept nothing
    // but the values read.
    tree::Input in = tree::inputFromString(text);
    std::vector<std::int32_t> values;
    tree::readCounted(in, [&values](std::int32_t v) { values.push_back(v); });
    checkList(scanCounted(text), values, in);
  }

  // The same list from a descriptor that hands over a few bytes per read, so
  // that numbers and signs straddle refills.
  if (size > 0 && size < 4096) {
    const int fd = ::memfd_create("fuzz-input", MFD_CLOEXEC);
    check(fd >= 0);
    check(::write(fd, data, size) == static_cast<ssize_t>(size));
    check(::lseek(fd, 0, SEEK_SET) == 0);
    tree::Input in = tree::inputFromDescriptor(fd);
    in.chunk = 1 + data[0] % 4;
    std::vector<std::int32_t> values;
    tree::readUntilZero(in, [&values](std::int32_t v) { values.push_back(v); });
    const ScannedList expected = scanUntilZero(text, false);
    checkList(expected, values, in);
    // However the reads split a word, it is quoted as it is in memory.
    check(in.problem == problem);
    tree::giveBackUnread(in);
    check(::lseek(fd, 0, SEEK_CUR) == static_cast<off_t>(expected.next));
    ::close(fd);
  }
  return 0;
}
