/*
 * Runs a callable to its end on a thread with an enlarged stack.
 */
#include "tests/support/deep.h"

#include <pthread.h>
#include <cstddef>

namespace treetest {

bool onLargeStack(std::function<void()> work) {
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return false;
  const bool sized = pthread_attr_setstacksize(&attributes, std::size_t{1} << 30) == 0;
  pthread_t thread;
  auto start = [](void* argument) -> void* {
    (*static_cast<std::function<void()>*>(argument))();
    return nullptr;
  };
  // The thread borrows `work` by address; joining before returning keeps it alive. A refused stack
  // size skips the start.
  const bool started = sized && pthread_create(&thread, &attributes, start, &work) == 0;
  pthread_attr_destroy(&attributes);
  return started && pthread_join(thread, nullptr) == 0;
}

}  // namespace treetest
