// listing-floors < LIST: the floors of bst-prefix-listed on a counted list, the
// work no program that prints its listings can skip, each timed alone in CPU
// time (user + system) and printed as one line of nanoseconds:
//   <read> <sort> <format>
// read: the list read into memory with the toolkit's reader; sort: the values
// alone (no arrivals) put in order by an LSD radix sort of 11-bit digits over
// the spread of the values; format: both listings' 2n values written as " %d "
// to /dev/null with the toolkit's writer. bench/compare_to_start.py reports
// bst-prefix-listed as a multiple of their sum.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <utility>
#include <vector>

#include "toolkit/run/input.h"
#include "toolkit/run/output.h"
#include "toolkit/show/listing.h"
#include "toolkit/tree/arena.h"

namespace {

using namespace tree;

long long cpuNanoseconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<long long>(now.tv_sec) * 1'000'000'000LL + now.tv_nsec;
}

void radixSort(std::uint32_t* keys, std::size_t count) {
  if (count == 0) return;
  const auto [low, high] = std::minmax_element(keys, keys + count);
  const std::uint32_t lowest = *low;
  const auto bits = static_cast<int>(std::bit_width(*high - lowest));
  constexpr int kDigitBits = 11;
  PageArray<std::uint32_t> other(count);
  std::uint32_t* from = keys;
  std::uint32_t* to = other.data();
  std::vector<std::size_t> next(std::size_t{1} << kDigitBits);
  for (int shift = 0; shift < bits; shift += kDigitBits) {
    std::fill(next.begin(), next.end(), 0);
    const auto digit = [&](std::uint32_t key) { return ((key - lowest) >> shift) & ((1U << kDigitBits) - 1); };
    for (std::size_t i = 0; i < count; ++i) ++next[digit(from[i])];
    std::size_t place = 0;
    for (std::size_t& n : next) place += std::exchange(n, place);
    for (std::size_t i = 0; i < count; ++i) to[next[digit(from[i])]++] = from[i];
    std::swap(from, to);
  }
  if (from != keys) std::copy(from, from + count, keys);
}

}  // namespace

int main() {
  const long long started = cpuNanoseconds();
  Input in = inputFromDescriptor(0);
  PageVector<std::uint32_t> values;
  readCounted(in,
              [&values](std::int32_t value) { values.push_back(static_cast<std::uint32_t>(value) ^ 0x8000'0000U); });
  const long long read = cpuNanoseconds();

  radixSort(values.data(), values.size());
  const long long sorted = cpuNanoseconds();

  Output out = outputToDescriptor(::open("/dev/null", O_WRONLY));
  for (int listing = 0; listing < 2; ++listing)
    for (std::size_t i = 0; i < values.size(); ++i)
      writeIntBetween(out, " ", static_cast<std::int32_t>(values.data()[i] ^ 0x8000'0000U), " ");
  flush(out);
  const long long formatted = cpuNanoseconds();

  std::printf("%lld %lld %lld\n", read - started, sorted - read, formatted - sorted);
  return 0;
}
