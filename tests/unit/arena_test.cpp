// The arena: every request comes back aligned, apart from all others and
// writable, through the heap blocks and into the large-page blocks, and a
// request larger than any block is served by a block of its own. A page array
// keeps what it holds as it grows from small pages into large ones, and when
// its pages are reused as another type.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "toolkit/arena.h"
#include "toolkit/node.h"

namespace {

using namespace tree;

TEST(Arena, RequestsAreAlignedDisjointAndWritable) {
  Arena arena;
  std::vector<std::pair<std::uintptr_t, std::size_t>> spans;
  const std::size_t alignments[] = {1, 4, 8, 16, 64};
  for (std::size_t i = 0; i < 400'000; ++i) {  // about 12 MiB: several blocks of both kinds
    const std::size_t alignment = alignments[i % 5];
    const std::size_t bytes = 1 + i % 57;
    void* place = arena.allocate(bytes, alignment);
    const auto start = reinterpret_cast<std::uintptr_t>(place);
    ASSERT_EQ(start % alignment, 0u) << "request " << i;
    std::memset(place, 0xA5, bytes);
    spans.emplace_back(start, bytes);
  }
  std::sort(spans.begin(), spans.end());
  for (std::size_t i = 1; i < spans.size(); ++i)
    ASSERT_LE(spans[i - 1].first + spans[i - 1].second, spans[i].first) << "requests overlap";
}

TEST(Arena, ServesARequestLargerThanAnyBlock) {
  Arena arena;
  makeRecord<Node>(arena);
  constexpr std::size_t kHuge = std::size_t{48} << 20;
  auto* bytes = static_cast<unsigned char*>(arena.allocate(kHuge, 64));
  bytes[0] = 1;
  bytes[kHuge - 1] = 2;
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(bytes) % 64, 0u);
  const Node* after = makeRecord<Node>(arena);
  EXPECT_EQ(after->left, nullptr);
}

TEST(PageArray, KeepsItsValuesAsItGrowsAndWhenReused) {
  PageVector<std::uint32_t> values;
  constexpr std::uint32_t kCount = 3'000'000;  // 12 MB: small pages, then several large-page mappings
  for (std::uint32_t i = 0; i < kCount; ++i) values.push_back(i * 7U);
  ASSERT_EQ(values.size(), kCount);
  ASSERT_GE(values.at.capacity(), kCount);
  for (std::uint32_t i = 0; i < kCount; ++i) ASSERT_EQ(values.at[i], i * 7U) << "at " << i;
  PageArray<std::uint64_t> pairs = std::move(values.at).reuseAs<std::uint64_t>();
  EXPECT_EQ(values.at.data(), nullptr);
  ASSERT_GE(pairs.capacity(), kCount / 2);
  const auto lastValue = [&pairs] {
    std::uint32_t last = 0;
    std::memcpy(&last, reinterpret_cast<const char*>(pairs.data()) + (kCount - 1) * sizeof last, sizeof last);
    return last;
  };
  EXPECT_EQ(lastValue(), (kCount - 1) * 7U);
  pairs.reserve(pairs.capacity() + 1);
  EXPECT_EQ(lastValue(), (kCount - 1) * 7U);
}

}  // namespace
