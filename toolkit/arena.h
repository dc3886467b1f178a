// Where tree records live.
//
// A run makes all its records from one arena and never frees one by one; the
// arena returns everything at once when the run ends. Running out of memory
// throws std::bad_alloc, which the program's entry point turns into a message.
#pragma once

#include <memory_resource>
#include <new>
#include <type_traits>

namespace tree {

using Arena = std::pmr::monotonic_buffer_resource;

// A fresh record of type Record, value-initialised (all fields zero or null).
template <class Record>
Record* makeRecord(Arena& arena) {
  static_assert(std::is_trivially_destructible_v<Record>, "records are never destroyed one by one");
  void* place = arena.allocate(sizeof(Record), alignof(Record));
  return ::new (place) Record{};
}

}  // namespace tree
