// Output that goes to /dev/null, for the micro-benchmarks of what a program
// writes: only composing and buffering it is timed.
#pragma once

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>
#include <cstdint>

#include "toolkit/run/output.h"

namespace treebench {

// Times `write(out)` once per iteration, `items` a time.
template <class Write>
void writeToNull(benchmark::State& state, std::int64_t items, Write&& write) {
  const int sink = open("/dev/null", O_WRONLY);
  for (auto _ : state) {
    tree::Output out = tree::outputToDescriptor(sink);
    write(out);
    tree::flush(out);
  }
  close(sink);
  state.SetItemsProcessed(state.iterations() * items);
}

}  // namespace treebench
