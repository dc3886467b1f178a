// The values the micro-benchmarks insert: the same random list on every run,
// sorted either way or cut down to few distinct keys when the kind says so.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <random>
#include <vector>

namespace treebench {

enum InputKind : std::int64_t { Random, Ascending, Descending, FewKeys };

inline std::vector<std::int32_t> makeInput(std::int64_t kind, std::int64_t count) {
  std::mt19937 rng(42);
  std::vector<std::int32_t> values(static_cast<std::size_t>(count));
  for (auto& v : values) v = static_cast<std::int32_t>(rng());
  if (kind == FewKeys)
    for (auto& v : values) v %= 100;
  if (kind == Ascending) std::sort(values.begin(), values.end());
  if (kind == Descending) std::sort(values.begin(), values.end(), std::greater<>());
  return values;
}

}  // namespace treebench
