// Where tree records live.
//
// A run makes all its records from one arena and never frees one by one; the
// arena returns everything at once when the run ends. Running out of memory
// throws std::bad_alloc, which the program's entry point turns into a message.
//
// Records are cut from blocks in arrival order. Small blocks come from the
// heap; once a run has used a large page's worth, blocks are whole large pages
// mapped on their own. Past 32 MiB they are offered to the kernel for large
// pages, since a descent into a tree of millions of records otherwise misses
// the address cache at nearly every level. A mapped block is resident only as far as it
// has been used, so its unused end costs address space, not memory.
#pragma once

#include <sys/mman.h>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <memory_resource>
#include <new>
#include <type_traits>

namespace tree {

class Arena final : public std::pmr::memory_resource {
 public:
  Arena() = default;
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;
  ~Arena() override {
    while (last_ != nullptr) {
      Block* block = last_;
      last_ = block->previous;
      if (block->mapped)
        ::munmap(block, block->bytes);
      else
        ::operator delete(block);
    }
  }

 private:
  static constexpr std::size_t kLargePage = std::size_t{2} << 20;
  static constexpr std::size_t kFirstBlock = std::size_t{4} << 10;
  static constexpr std::size_t kLargestBlock = std::size_t{32} << 20;
  // A large page is resident whole from its first record, so the one being
  // filled costs up to 2 MiB more than small pages would. Trees up to about a
  // million records stay on small pages and cost no more than they hold.
  static constexpr std::size_t kLargePagesFrom = std::size_t{32} << 20;

  struct Block {
    Block* previous;
    std::size_t bytes;
    bool mapped;
  };

  void* do_allocate(std::size_t bytes, std::size_t alignment) override {
    if (void* place = cut(bytes, alignment)) return place;
    grow(bytes + alignment);
    return cut(bytes, alignment);
  }

  // Nothing is returned before the arena ends.
  void do_deallocate(void* /*place*/, std::size_t /*bytes*/, std::size_t /*alignment*/) override {}

  bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override { return this == &other; }

  void* cut(std::size_t bytes, std::size_t alignment) {
    void* place = next_;
    auto room = static_cast<std::size_t>(end_ - next_);
    if (place == nullptr || std::align(alignment, bytes, place, room) == nullptr) return nullptr;
    next_ = static_cast<std::byte*>(place) + bytes;
    return place;
  }

  // A new block for at least `needed` bytes, each block as large as all before
  // it together up to kLargestBlock, so that blocks stay few.
  void grow(std::size_t needed) {
    std::size_t bytes = used_ < kFirstBlock ? kFirstBlock : used_;
    if (bytes > kLargestBlock) bytes = kLargestBlock;
    if (bytes < needed + sizeof(Block)) bytes = needed + sizeof(Block);
    void* place = nullptr;
    bool mapped = false;
    if (bytes >= kLargePage) {
      bytes = (bytes + kLargePage - 1) & ~(kLargePage - 1);
      place = mapAligned(bytes, used_ >= kLargePagesFrom);
      mapped = true;
    } else {
      place = ::operator new(bytes);
    }
    last_ = ::new (place) Block{last_, bytes, mapped};
    next_ = reinterpret_cast<std::byte*>(last_ + 1);
    end_ = static_cast<std::byte*>(place) + bytes;
    used_ += bytes;
  }

  // `bytes` (a multiple of kLargePage) aligned to a large page: mapped with one
  // large page to spare, whose unaligned ends are given back.
  static void* mapAligned(std::size_t bytes, bool large) {
    void* mapped = ::mmap(nullptr, bytes + kLargePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) throw std::bad_alloc();
    const std::size_t head = (kLargePage - reinterpret_cast<std::uintptr_t>(mapped) % kLargePage) % kLargePage;
    std::byte* aligned = static_cast<std::byte*>(mapped) + head;
    if (head > 0) ::munmap(mapped, head);
    ::munmap(aligned + bytes, kLargePage - head);
    // Only advice: on small pages the block works as well, only slower.
    if (large) ::madvise(aligned, bytes, MADV_HUGEPAGE);
    return aligned;
  }

  Block* last_ = nullptr;      // the newest block, which records are cut from
  std::byte* next_ = nullptr;  // where the next record may start
  std::byte* end_ = nullptr;
  std::size_t used_ = 0;  // bytes of all blocks so far
};

// A fresh record of type Record, value-initialised (all fields zero or null).
template <class Record>
Record* makeRecord(Arena& arena) {
  static_assert(std::is_trivially_destructible_v<Record>, "records are never destroyed one by one");
  void* place = arena.allocate(sizeof(Record), alignof(Record));
  return ::new (place) Record{};
}

}  // namespace tree
