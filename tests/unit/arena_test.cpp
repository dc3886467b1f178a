// The arena: every request comes back aligned, apart from all others and
// writable, through the heap blocks and into the large-page blocks, and a
// request larger than any block is served by a block of its own. A page array
// keeps what it holds as it grows from small pages into large ones (or into
// more small ones, where it was made for those), and when its pages are reused
// as another type; its room is the fewest whole pages of its kind that hold
// what was asked for, at every size around a page's edge, and the kernel is
// asked for that kind of page.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "toolkit/tree/arena.h"
#include "toolkit/tree/node.h"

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

void expectKeepsItsValues(Pages pages) {
  PageVector<std::uint32_t> values{PageArray<std::uint32_t>(pages)};
  constexpr std::uint32_t kCount = 3'000'000;  // 12 MB: small pages, then several mappings of the array's pages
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
  EXPECT_EQ(pairs.pages(), pages);
  pairs.reserve(pairs.capacity() + 1);
  EXPECT_EQ(lastValue(), (kCount - 1) * 7U);
}

TEST(PageArray, KeepsItsValuesAsItGrowsAndWhenReused) {
  for (const Pages pages : {Pages::Large, Pages::Small}) {
    SCOPED_TRACE(pages == Pages::Large ? "large pages" : "small pages");
    expectKeepsItsValues(pages);
  }
}

// An element of `Size` bytes, for sizes that divide no page.
template <std::size_t Size>
struct Bytes {
  unsigned char byte[Size];
};

constexpr std::size_t kSmallPage = std::size_t{4} << 10;

// The room a page array must have for `count` elements of `size` bytes: the
// fewest whole small pages below a large page's worth, whole pages of the
// array's kind from there on. Never less than asked, and never a page more.
std::size_t roomFor(std::size_t count, std::size_t size, Pages pages) {
  const std::size_t bytes = count * size;
  const std::size_t page = bytes >= kLargePage && pages == Pages::Large ? kLargePage : kSmallPage;
  return (bytes + page - 1) / page * page / size;
}

// The kernel's flags of the mapping that holds `place` (VmFlags in
// /proc/self/smaps): "hg" where it was asked for large pages, "nh" where for
// small ones.
std::string mappingFlags(const void* place) {
  std::ifstream smaps("/proc/self/smaps");
  const auto address = reinterpret_cast<std::uintptr_t>(place);
  bool inside = false;
  for (std::string line; std::getline(smaps, line);) {
    std::uintptr_t from = 0;
    std::uintptr_t to = 0;
    char dash = 0;
    std::istringstream fields(line);
    if (fields >> std::hex >> from >> dash >> to && dash == '-') {
      inside = from <= address && address < to;
    } else if (inside && line.starts_with("VmFlags:")) {
      return line.substr(8) + " ";
    }
  }
  return "";
}

// Counts from one element short of every multiple of the page up to two past
// it (an element that divides no page straddles the edge): every multiple of
// the small page up to two large pages, and the large-page multiples up to 8 MiB.
std::vector<std::size_t> countsAroundPageEdges(std::size_t size) {
  std::vector<std::size_t> edges;
  for (std::size_t bytes = kSmallPage; bytes <= 2 * kLargePage; bytes += kSmallPage) edges.push_back(bytes);
  for (std::size_t bytes = 3 * kLargePage; bytes <= 4 * kLargePage; bytes += kLargePage) edges.push_back(bytes);
  std::vector<std::size_t> counts{1};
  for (const std::size_t bytes : edges)
    for (std::size_t count = bytes / size - 1; count <= bytes / size + 2; ++count) counts.push_back(count);
  return counts;
}

// A made array and one grown to the same count from half of it: each has the
// room it must, every byte of it writable, in large pages aligned to a large
// page, and the grown one keeps what it held.
template <class T>
void expectRoomAroundPageEdges(Pages pages) {
  for (const std::size_t count : countsAroundPageEdges(sizeof(T))) {
    SCOPED_TRACE("count " + std::to_string(count) + " of " + std::to_string(sizeof(T)) + " bytes" +
                 (pages == Pages::Large ? ", large pages" : ", small pages"));
    const std::size_t room = roomFor(count, sizeof(T), pages);
    PageArray<T> made(count, pages);
    ASSERT_GE(made.capacity(), count);
    ASSERT_EQ(made.capacity(), room);
    PageArray<T> grown(count / 2 + 1, pages);
    const std::size_t before = grown.capacity();
    std::memset(&grown[0], 0x5A, sizeof(T));
    std::memset(&grown[before - 1], 0xA5, sizeof(T));
    grown.reserve(count);
    ASSERT_EQ(grown.capacity(), room);
    EXPECT_EQ(*reinterpret_cast<const unsigned char*>(&grown[0]), 0x5A);
    EXPECT_EQ(*reinterpret_cast<const unsigned char*>(&grown[before - 1]), 0xA5);
    for (PageArray<T>* array : {&made, &grown}) {
      // The last byte of the room is mapped; only the first and last pages are touched.
      std::memset(&(*array)[0], 1, sizeof(T));
      std::memset(&(*array)[array->capacity() - 1], 1, sizeof(T));
      if (array->capacity() * sizeof(T) >= kLargePage && pages == Pages::Large) {
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(array->data()) % kLargePage, 0u);
      }
      const std::size_t wanted = count * sizeof(T);
      if (wanted >= kLargePage && (wanted + kSmallPage) / kLargePage != (wanted - kSmallPage) / kLargePage) {
        // Beside a large page's edge, every byte of it asks for the array's kind of page.
        const std::string flags = mappingFlags(array->data());
        EXPECT_NE(flags.find(pages == Pages::Large ? " hg " : " nh "), std::string::npos) << flags;
        EXPECT_EQ(mappingFlags(&(*array)[array->capacity() - 1]), flags);
      }
    }
  }
}

TEST(PageArray, RoomIsTheFewestWholePagesAroundEveryPageEdge) {
  for (const Pages pages : {Pages::Large, Pages::Small}) {
    expectRoomAroundPageEdges<std::uint8_t>(pages);
    expectRoomAroundPageEdges<Bytes<3>>(pages);
    expectRoomAroundPageEdges<std::uint32_t>(pages);
    expectRoomAroundPageEdges<std::uint64_t>(pages);
    expectRoomAroundPageEdges<Bytes<24>>(pages);
  }
}

}  // namespace
