// Decimal digits eight to a machine word, for the reader and the writer: a
// word holds eight bytes of text, the first byte lowest on any machine, and
// one multiplication works on all of its lanes at once.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace tree {

// Eight bytes of text at `p` as one word, the first byte lowest.
inline std::uint64_t loadEight(const char* p) {
  std::uint64_t word = 0;
  std::memcpy(&word, p, sizeof word);
  if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
  return word;
}

// A word as eight bytes of text at `p`, its lowest byte first.
inline void storeEight(char* p, std::uint64_t word) {
  if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
  std::memcpy(p, &word, sizeof word);
}

// '0' in every byte: xor-ed with a word of text it makes a digit its value and
// any other byte something above 9; added to eight digit values, their text.
inline constexpr std::uint64_t kZeroDigits = 0x3030303030303030;

// How many of the eight bytes of a word of text xor-ed with kZeroDigits are
// digits before the first that is not. A byte above 9 gets its top bit set by
// the sum; the sum's carries only reach bytes after one that is not a digit,
// so the lowest top bit set marks the first exactly.
inline int leadingDigits(std::uint64_t values) {
  const std::uint64_t notDigit = (values | (values + 0x7676767676767676)) & 0x8080808080808080;
  return std::countr_zero(notDigit) / 8;
}

// The number the first `count` (1 to 8) digit values of `values` spell, the
// first the most significant: shifted so that they end the word behind
// leading zeros, then pairs joined into two-digit lanes, pairs of those into
// four, and the two fours into one.
inline std::uint32_t digitsValue(std::uint64_t values, int count) {
  values <<= 8 * (8 - count);
  values = values * 10 + (values >> 8);
  constexpr std::uint64_t kLanes = 0x000000FF000000FF;
  return static_cast<std::uint32_t>(((values & kLanes) * (100 + (std::uint64_t{1000000} << 32)) +
                                     ((values >> 16) & kLanes) * (1 + (std::uint64_t{10000} << 32))) >>
                                    32);
}

// The eight digit values of `value` (below 10^8), leading zeros included, the
// most significant first: split into two lanes of four digits, each lane into
// two of two, each of those into tens and ones. The divisions are
// multiplications by a fixed-point reciprocal, exact below 10^4 (by 100) and
// below 100 (by 10), and no lane's product reaches the next lane.
inline std::uint64_t eightDigits(std::uint32_t value) {
  const std::uint64_t fours = value / 10000 | (std::uint64_t{value % 10000} << 32);
  const std::uint64_t hundreds = ((fours * 10486) >> 20) & 0x0000007F0000007F;
  const std::uint64_t twos = hundreds | ((fours - hundreds * 100) << 16);
  const std::uint64_t tens = ((twos * 103) >> 10) & 0x000F000F000F000F;
  return tens | ((twos - tens * 10) << 8);
}

}  // namespace tree
