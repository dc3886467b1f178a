// Asking for a record before it is needed, so that its load from memory
// overlaps work that does not depend on it. Only a hint: a null or stale
// address is never dereferenced.
#pragma once

namespace tree {

// On x86 an instruction of its own that the optimiser must keep: GCC 12 drops
// a __builtin_prefetch from a loop now and then, where a change elsewhere in
// the program alters how it sees the loop, and the speed goes with it.
inline void prefetch(const void* record) {
#if defined(__x86_64__) || defined(__i386__)
  asm volatile("prefetcht0 (%0)" : : "r"(record));
#else
  __builtin_prefetch(record);
#endif
}

// Asks for every cache line `record` touches: a record that does not divide
// the line size, such as a 24-byte one, straddles two lines at some addresses.
template <class Record>
inline void prefetchRecord(const Record* record) {
  prefetch(record);
  prefetch(reinterpret_cast<const char*>(record) + sizeof(Record) - 1);
}

// Starts loading both children of a node a descent has reached, before it
// knows which one it takes: the step picks its child without a branch, but
// only once the node's key is compared, and by then the child it picks is
// on its way already, which a descent that misses the cache at nearly every
// level gains at every level.
template <class Record>
inline void prefetchChildren(const Record& node) {
  prefetch(node.left);
  prefetch(node.right);
}

}  // namespace tree
