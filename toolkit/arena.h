// Where tree records live.
//
// A run makes all its records from one arena and never frees one by one; the
// arena returns everything at once when the run ends. Running out of memory
// throws std::bad_alloc, which the program's entry point turns into a message.
//
// The arena's large blocks are mapped on their own and offered to the kernel
// for large pages: a descent into a tree of millions of records misses the
// address cache at nearly every level on small pages.
#pragma once

#include <sys/mman.h>
#include <cstddef>
#include <cstdint>
#include <memory_resource>
#include <new>
#include <type_traits>

namespace tree {

// Upstream of every arena: blocks of a large page or more come from mmap,
// aligned to a large page and advised for large pages; smaller ones from the
// heap. Holds no state, so one instance serves every arena.
class LargePageResource final : public std::pmr::memory_resource {
 public:
  static constexpr std::size_t kLargePage = std::size_t{2} << 20;

 private:
  void* do_allocate(std::size_t bytes, std::size_t alignment) override {
    if (bytes < kLargePage) return std::pmr::new_delete_resource()->allocate(bytes, alignment);
    // Over-map by one large page and trim both ends to the aligned span.
    const std::size_t span = roundUp(bytes);
    void* mapped = ::mmap(nullptr, span + kLargePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) throw std::bad_alloc();
    const auto start = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t aligned = roundUp(start);
    if (aligned > start) ::munmap(mapped, aligned - start);
    const std::size_t tail = kLargePage - (aligned - start);
    if (tail > 0) ::munmap(reinterpret_cast<void*>(aligned + span), tail);
    // Only advice: without large pages the block works as well, only slower.
    ::madvise(reinterpret_cast<void*>(aligned), span, MADV_HUGEPAGE);
    return reinterpret_cast<void*>(aligned);
  }

  void do_deallocate(void* block, std::size_t bytes, std::size_t alignment) override {
    if (bytes < kLargePage) {
      std::pmr::new_delete_resource()->deallocate(block, bytes, alignment);
      return;
    }
    ::munmap(block, roundUp(bytes));
  }

  bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override { return this == &other; }

  static constexpr std::size_t roundUp(std::size_t bytes) { return (bytes + kLargePage - 1) & ~(kLargePage - 1); }
};

inline LargePageResource& largePages() {
  static LargePageResource resource;
  return resource;
}

class Arena : public std::pmr::monotonic_buffer_resource {
 public:
  Arena() : std::pmr::monotonic_buffer_resource(&largePages()) {}
};

// A fresh record of type Record, value-initialised (all fields zero or null).
template <class Record>
Record* makeRecord(Arena& arena) {
  static_assert(std::is_trivially_destructible_v<Record>, "records are never destroyed one by one");
  void* place = arena.allocate(sizeof(Record), alignof(Record));
  return ::new (place) Record{};
}

}  // namespace tree
