// Where tree records and a run's large arrays live.
//
// A run makes all its records from one arena and never frees one by one; the
// arena returns everything at once when the run ends. Memory that runs out
// ends the run with the entry point's message: through its new-handler, where
// the heap has none left, or by std::bad_alloc, where a mapping is refused.
//
// Records are cut from blocks in arrival order. Small blocks come from the
// heap; once a run has used a large page's worth, blocks are whole large pages
// mapped on their own and offered to the kernel for large pages, since a walk
// over a tree of a million records otherwise misses the address cache at
// nearly every step and takes a page fault every 4 KiB. A mapped block is
// resident only as far as it has been used, so its unused end costs address
// space, not memory; the large page being filled is resident whole, at most
// 2 MiB more than small pages would hold, a few per cent of a tree that needs
// large pages at all.
#pragma once

#include <sys/mman.h>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

namespace tree {

inline constexpr std::size_t kLargePage = std::size_t{2} << 20;

// Whether blocks and arrays are pages mapped on their own. The plain build
// (TREE_PLAIN_SYSTEM, as for WebAssembly) has no mappings to move or offer for
// large pages, and takes all of them from the heap.
#ifndef TREE_PLAIN_SYSTEM
inline constexpr bool kMapsPages = true;
#else
inline constexpr bool kMapsPages = false;
#endif

// `bytes` (a multiple of kLargePage) aligned to a large page and offered for
// large pages: mapped with one large page to spare, whose unaligned ends are
// given back. Throws std::bad_alloc when the mapping is refused.
inline void* mapLargePages(std::size_t bytes) {
  void* mapped = ::mmap(nullptr, bytes + kLargePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) throw std::bad_alloc();
  const std::size_t head = (kLargePage - reinterpret_cast<std::uintptr_t>(mapped) % kLargePage) % kLargePage;
  std::byte* aligned = static_cast<std::byte*>(mapped) + head;
  if (head > 0) ::munmap(mapped, head);
  ::munmap(aligned + bytes, kLargePage - head);
  // Only advice: on small pages the memory works as well, only slower.
  ::madvise(aligned, bytes, MADV_HUGEPAGE);
  return aligned;
}

class Arena {
 public:
  Arena() = default;
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;
  ~Arena() {
    while (last_ != nullptr) {
      Block* block = last_;
      last_ = block->previous;
      if (block->mapped)
        ::munmap(block, block->bytes);
      else
        ::operator delete(block);
    }
  }

  // `bytes` aligned to `alignment` (a power of two), valid until the arena ends.
  void* allocate(std::size_t bytes, std::size_t alignment = alignof(std::max_align_t)) {
    if (void* place = cut(bytes, alignment)) return place;
    grow(bytes + alignment);
    return cut(bytes, alignment);
  }

 private:
  static constexpr std::size_t kFirstBlock = std::size_t{4} << 10;
  static constexpr std::size_t kLargestBlock = std::size_t{32} << 20;

  struct Block {
    Block* previous;
    std::size_t bytes;
    bool mapped;
  };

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
    if (kMapsPages && bytes >= kLargePage) {
      bytes = (bytes + kLargePage - 1) & ~(kLargePage - 1);
      place = mapLargePages(bytes);
      mapped = true;
    } else {
      place = ::operator new(bytes);
    }
    last_ = ::new (place) Block{last_, bytes, mapped};
    next_ = reinterpret_cast<std::byte*>(last_ + 1);
    end_ = static_cast<std::byte*>(place) + bytes;
    used_ += bytes;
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

// The pages an array is mapped in once it holds a large page's worth.
//
// Large pages spare the address cache: an array read or written out of
// sequence (a scatter, many streams at once) otherwise misses it at nearly
// every access. Small pages cost less to touch for the first time where the
// machine is a virtual one whose host takes idle memory back: there a fresh
// large page costs 2 to 3 s per GB, small pages under 1 s, and an array read
// and written in sequence loses little on them: a miss of the address cache
// and a fault per 4 KiB, where large pages at hand fault once per 2 MiB.
enum class Pages : std::uint8_t { Large, Small };

// An array of plain values on pages of its own, for the few arrays of a run
// that grow with its input: the values read, the sort's entries and scratch,
// the listings. From a large page's worth on it is mapped in the pages it was
// made for from its first byte (with large pages, a fault per 2 MiB in place
// of one per 4 KiB); below that, in small pages. It grows by moving its pages,
// never by copying them, and what lies beyond the part written is address
// space only, not memory.
template <class T>
class PageArray {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

 public:
  PageArray() = default;
  explicit PageArray(Pages pages) : pages_(pages) {}
  // Room for `count` elements, left unset.
  explicit PageArray(std::size_t count, Pages pages = Pages::Large) : pages_(pages) { reserve(count); }
  PageArray(PageArray&& other) noexcept
      : data_(std::exchange(other.data_, nullptr)), bytes_(std::exchange(other.bytes_, 0)), pages_(other.pages_) {}
  PageArray& operator=(PageArray&& other) noexcept {
    PageArray gone(std::move(*this));
    data_ = std::exchange(other.data_, nullptr);
    bytes_ = std::exchange(other.bytes_, 0);
    pages_ = other.pages_;
    return *this;
  }
#ifndef TREE_PLAIN_SYSTEM
  ~PageArray() {
    if (data_ != nullptr) ::munmap(data_, bytes_);
  }
#else
  ~PageArray() { std::free(data_); }
#endif

  T* data() const { return data_; }
  T& operator[](std::size_t i) const { return data_[i]; }
  std::size_t capacity() const { return bytes_ / sizeof(T); }
  Pages pages() const { return pages_; }

#ifndef TREE_PLAIN_SYSTEM
  // Room for at least `count` elements, keeping the ones there.
  void reserve(std::size_t count) {
    if (count <= capacity()) return;
    if (count > ~std::size_t{0} / sizeof(T) - kLargePage) throw std::bad_alloc();
    const std::size_t wanted = count * sizeof(T);
    std::size_t bytes = 0;
    void* fresh = nullptr;
    const bool large = wanted >= kLargePage && pages_ == Pages::Large;
    if (large) {
      bytes = (wanted + kLargePage - 1) & ~(kLargePage - 1);
      fresh = mapLargePages(bytes);
    } else {
      bytes = (wanted + kSmallPage - 1) & ~(kSmallPage - 1);
      fresh = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      if (fresh == MAP_FAILED) throw std::bad_alloc();
    }
    if (data_ != nullptr) {
      // The old pages move to the front of the new mapping as they are.
      if (::mremap(data_, bytes_, bytes_, MREMAP_MAYMOVE | MREMAP_FIXED, fresh) == MAP_FAILED) {
        std::memcpy(fresh, data_, bytes_);
        ::munmap(data_, bytes_);
      }
    }
    // Only advice, as in mapLargePages: the whole mapping, the moved part too,
    // asks for the array's pages, small ones also where large are the default.
    if (wanted >= kLargePage) ::madvise(fresh, bytes, large ? MADV_HUGEPAGE : MADV_NOHUGEPAGE);
    data_ = static_cast<T*>(fresh);
    bytes_ = bytes;
  }
#else
  // Room for at least `count` elements, keeping the ones there: in the plain
  // build, by growing the array on the heap.
  void reserve(std::size_t count) {
    if (count <= capacity()) return;
    if (count > ~std::size_t{0} / sizeof(T)) throw std::bad_alloc();
    void* fresh = std::realloc(data_, count * sizeof(T));
    if (fresh == nullptr) throw std::bad_alloc();
    data_ = static_cast<T*>(fresh);
    bytes_ = count * sizeof(T);
  }
#endif

  // Gives every page back.
  void release() { PageArray gone(std::move(*this)); }

  // The same pages as an array of U, for a pass that needs them no longer as
  // T: pages already written are reused rather than fresh ones zeroed.
  template <class U>
  PageArray<U> reuseAs() && {
    PageArray<U> reused;
    reused.data_ = reinterpret_cast<U*>(std::exchange(data_, nullptr));
    reused.bytes_ = std::exchange(bytes_, 0);
    reused.pages_ = pages_;
    return reused;
  }

 private:
  template <class>
  friend class PageArray;

  static constexpr std::size_t kSmallPage = std::size_t{4} << 10;

  T* data_ = nullptr;
  std::size_t bytes_ = 0;
  Pages pages_ = Pages::Large;
};

// Values appended one at a time into a PageArray whose room doubles.
template <class T>
struct PageVector {
  PageArray<T> at;
  std::size_t count = 0;

  void push_back(T value) {
    if (count == at.capacity()) at.reserve(count < kFirstRoom ? kFirstRoom : 2 * count);
    at[count++] = value;
  }
  T* data() const { return at.data(); }
  std::size_t size() const { return count; }

  static constexpr std::size_t kFirstRoom = (std::size_t{64} << 10) / sizeof(T);
};

}  // namespace tree
