// One "%d" read written straight from its rules, with std::from_chars doing
// the conversion and the range check, for tests to hold the toolkit's number
// reader against.
#pragma once

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <system_error>

#include "toolkit/run/input.h"

namespace treetest::reference {

struct NumberRead {
  tree::ReadStatus status;
  std::int32_t value;  // for a Number only
  std::size_t next;    // where the following read starts
  std::size_t digits;  // how many digits the number has, leading zeros included
};

// The read of `text` that starts at `at`.
inline NumberRead readNumber(std::string_view text, std::size_t at) {
  constexpr std::string_view kSpace = " \t\n\v\f\r";
  while (at < text.size() && kSpace.find(text[at]) != std::string_view::npos) ++at;
  if (at == text.size()) return {tree::ReadStatus::End, 0, at, 0};
  const std::size_t sign = at;
  if (text[at] == '+' || text[at] == '-') ++at;
  const std::size_t start = at;
  while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
  // A sign is taken even when no digit follows it; the byte after it stays.
  if (at == start) return {tree::ReadStatus::BadToken, 0, start, 0};
  // from_chars takes a minus but no plus.
  std::string number(text.substr(start, at - start));
  if (text[sign] == '-') number.insert(0, 1, '-');
  std::int32_t value = 0;
  const std::from_chars_result got = std::from_chars(number.data(), number.data() + number.size(), value);
  const tree::ReadStatus status =
      got.ec == std::errc::result_out_of_range ? tree::ReadStatus::OutOfRange : tree::ReadStatus::Number;
  return {status, value, at, at - start};
}

// Random text made to meet every edge of reading: numbers of every digit
// count from 1 to 11, the ends of the 32-bit range and one past them, signs
// alone, doubled and glued to numbers, leading zeros below and past ten
// digits, words, bytes that are not ASCII, and every kind of white space,
// alone and in runs.
inline std::string edgyNumbers(std::mt19937& random, int pieces) {
  static const std::string_view kPieces[] = {
      "2147483647", "2147483648",  "-2147483648", "-2147483649", "+2147483647", "4294967296",  "0",
      "-0",         "+0",          "00",          "0000000009",  "00000000009", "-0000000001", "+",
      "-",          "+-",          "--",          "x",           "5x",          "\xff",        ".",
      " ",          "\t",          "\n",          "\v",          "\f",          "\r",          " \n\t",
      "         ",  "99999999999", "10000000000", "1000000000",  "999999999",   "100000000",   "99999999",
  };
  constexpr std::string_view kSeparators = " \t\n\v\f\r";
  std::string text;
  for (int i = 0; i < pieces; ++i) {
    if (random() % 2 == 0) {
      text += kPieces[random() % std::size(kPieces)];
    } else {
      if (random() % 2 == 0) text += "-+"[random() % 2];
      const int digits = 1 + static_cast<int>(random() % 11);
      for (int d = 0; d < digits; ++d) text += static_cast<char>('0' + random() % 10);
    }
    if (random() % 4 != 0) text += kSeparators[random() % kSeparators.size()];
  }
  return text;
}

}  // namespace treetest::reference
