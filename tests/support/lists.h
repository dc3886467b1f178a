// Lists of values for tests to feed the programs and the toolkit: random
// lists of several kinds, and a list written as input in a program's list form.
#pragma once

#include <algorithm>
#include <climits>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "toolkit/fast/repeat_filter.h"
#include "toolkit/run/program.h"

namespace treetest {

// `values` as a complete list of `form`: a count first, or a 0 at the end.
inline std::string listOf(tree::ListForm form, const std::vector<std::int32_t>& values) {
  std::string text;
  text.reserve(values.size() * 12 + 16);
  if (form == tree::ListForm::Counted) text += std::to_string(values.size());
  for (const std::int32_t v : values) {
    if (!text.empty()) text += ' ';
    text += std::to_string(v);
  }
  if (form != tree::ListForm::Counted) text += text.empty() ? "0" : " 0";
  return text + "\n";
}

inline std::string countedInput(const std::vector<std::int32_t>& values) {
  return listOf(tree::ListForm::Counted, values);
}

// Draws one random list.
using ListGenerator = std::function<std::vector<std::int32_t>(std::mt19937&)>;

// `count` values drawn from low..high, never 0 (which would end a list).
inline std::vector<std::int32_t> drawnValues(std::mt19937& random, std::int32_t low, std::int32_t high, int count) {
  std::uniform_int_distribution<std::int32_t> value(low, high);
  std::vector<std::int32_t> values;
  while (static_cast<int>(values.size()) < count) {
    const std::int32_t v = value(random);
    if (v != 0) values.push_back(v);
  }
  return values;
}

// `count` keys whose probes in the repeat filter's spill set
// (fast/repeat_filter.h) all begin at `line` among the lines of a set of
// `capacity` slots: the home line is the top bits of the hash, so keys alike
// in a large set are alike in every smaller one.
inline std::vector<std::int32_t> keysHomedAt(std::size_t line, std::size_t capacity, int count) {
  std::vector<std::int32_t> keys;
  for (std::uint32_t k = 1; static_cast<int>(keys.size()) < count; ++k) {
    const auto key = static_cast<std::int32_t>(k * 2654435761U);
    if (tree::SpillSet::homeAmong(key, capacity) == line) keys.push_back(key);
  }
  return keys;
}

// The keys whose hashes in the repeat filter's set (fast/repeat_filter.h) are
// `count` in a row from `first`, upwards and round past the largest: in a set
// of lines few enough they share one bucket of one line, the first bucket of
// the first line from hash 0 on and the last of the last line up to 2^32 - 1.
inline std::vector<std::int32_t> keysHashedFrom(std::uint32_t first, int count) {
  std::vector<std::int32_t> keys;
  keys.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) keys.push_back(tree::KeySet::keyWithHash(first + static_cast<std::uint32_t>(i)));
  return keys;
}

// A sorted list of `count` values drawn as drawnValues does.
inline std::vector<std::int32_t> sortedValues(std::mt19937& random, int count, bool ascending) {
  std::vector<std::int32_t> values = drawnValues(random, INT_MIN, INT_MAX, count);
  std::sort(values.begin(), values.end());
  if (!ascending) std::reverse(values.begin(), values.end());
  return values;
}

// Small ranges make equal values and equal digit sums frequent; the full
// range brings in both extremes; sorted runs (rising, falling or constant)
// and whole sorted lists make the most rotations; a list of one value repeated
// tests every tie rule at every level.
inline std::vector<std::pair<std::string, ListGenerator>> randomLists() {
  return {
      {"ascending", [](std::mt19937& r) { return sortedValues(r, 1 + static_cast<int>(r() % 150), true); }},
      {"descending", [](std::mt19937& r) { return sortedValues(r, 1 + static_cast<int>(r() % 150), false); }},
      {"all equal",
       [](std::mt19937& r) {
         const std::vector<std::int32_t> one = drawnValues(r, -400, 400, 1);
         return std::vector<std::int32_t>(1 + r() % 100, one[0]);
       }},
      {"small values", [](std::mt19937& r) { return drawnValues(r, -6, 6, 1 + static_cast<int>(r() % 90)); }},
      {"many equal digit sums",
       [](std::mt19937& r) { return drawnValues(r, -40, 320, 1 + static_cast<int>(r() % 120)); }},
      {"full range",
       [](std::mt19937& r) {
         std::vector<std::int32_t> values = drawnValues(r, INT_MIN, INT_MAX, 1 + static_cast<int>(r() % 100));
         for (std::size_t i = 0; i < values.size(); i += 1 + r() % 7) values[i] = r() % 2 ? INT_MIN : INT_MAX;
         return values;
       }},
      {"sorted runs",
       [](std::mt19937& r) {
         std::vector<std::int32_t> values;
         const int runs = 1 + static_cast<int>(r() % 4);
         for (int run = 0; run < runs; ++run) {
           const std::int32_t start = static_cast<std::int32_t>(r() % 200) - 100;
           const std::int32_t step = static_cast<std::int32_t>(r() % 5) - 2;
           for (int i = 0, n = 5 + static_cast<int>(r() % 40); i < n; ++i) {
             const std::int32_t v = start + step * i;
             if (v != 0) values.push_back(v);
           }
         }
         return values;
       }},
  };
}

// `count` distinct-looking values in no order, none of them 0, drawn from
// `seed` by a fixed linear congruence, so that every run reads the same list.
inline std::vector<std::int32_t> scattered(std::size_t count, std::uint32_t seed) {
  std::vector<std::int32_t> values;
  values.reserve(count);
  std::uint32_t state = seed;
  while (values.size() < count) {
    state = state * 1664525u + 1013904223u;
    if ((state >> 8) != 0) values.push_back(static_cast<std::int32_t>(state >> 8));
  }
  return values;
}

}  // namespace treetest
