// The toolkit reader against a scanf("%d") loop, both over the same file of
// ten million numbers ended by a 0. The file is written once per benchmark
// process, into the temporary directory, and removed at exit.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "toolkit/run/input.h"
#include "toolkit/run/output.h"
#include "toolkit/tree/arith.h"

namespace {

constexpr std::int64_t kNumbers = 10'000'000;

struct NumbersFile {
  std::string path;
  std::int64_t bytes = 0;
  NumbersFile() {
    const char* dir = std::getenv("TMPDIR");
    path = std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/reader_bench_XXXXXX";
    const int fd = mkstemp(path.data());
    if (fd < 0) std::abort();
    // Random values over the whole 32-bit range, never 0, ten to a line.
    std::mt19937 rng(12345);
    tree::Output out = tree::outputToDescriptor(fd);
    for (std::int64_t i = 0; i < kNumbers; ++i) {
      auto value = static_cast<std::int32_t>(rng());
      if (value == 0) value = 1;
      tree::writeInt(out, value);
      tree::writeChar(out, i % 10 == 9 ? '\n' : ' ');
    }
    tree::writeText(out, "0\n");
    tree::flush(out);
    bytes = lseek(fd, 0, SEEK_END);
    close(fd);
  }
  ~NumbersFile() { unlink(path.c_str()); }
  NumbersFile(const NumbersFile&) = delete;
  NumbersFile& operator=(const NumbersFile&) = delete;
};

const NumbersFile& numbersFile() {
  static const NumbersFile file;
  return file;
}

// Reads the list of `in`, adding its values up so that nothing of the reading
// can be left out, and fails the benchmark where the list is cut short.
void readAndAddUp(benchmark::State& state, tree::Input& in) {
  std::int32_t sum = 0;
  std::int64_t count = 0;
  tree::readUntilZero(in, [&](std::int32_t value) {
    sum = tree::wrappingAdd(sum, value);
    ++count;
  });
  benchmark::DoNotOptimize(sum);
  if (count != kNumbers) state.SkipWithError("the reader stopped early");
}

void BM_ReadUntilZero(benchmark::State& state) {
  const NumbersFile& file = numbersFile();
  for (auto _ : state) {
    const int fd = open(file.path.c_str(), O_RDONLY);
    tree::Input in = tree::inputFromDescriptor(fd);
    readAndAddUp(state, in);
    close(fd);
  }
  state.SetItemsProcessed(state.iterations() * kNumbers);
  state.SetBytesProcessed(state.iterations() * file.bytes);
}
BENCHMARK(BM_ReadUntilZero)->Unit(benchmark::kMillisecond);

// The same list from memory, so that only the reading of the numbers counts.
void BM_ReadUntilZeroInMemory(benchmark::State& state) {
  const NumbersFile& file = numbersFile();
  const int fd = open(file.path.c_str(), O_RDONLY);
  std::string text(static_cast<std::size_t>(file.bytes), '\0');
  if (pread(fd, text.data(), text.size(), 0) != file.bytes) std::abort();
  close(fd);
  for (auto _ : state) {
    tree::Input in = tree::inputFromString(text);
    readAndAddUp(state, in);
  }
  state.SetItemsProcessed(state.iterations() * kNumbers);
  state.SetBytesProcessed(state.iterations() * file.bytes);
}
BENCHMARK(BM_ReadUntilZeroInMemory)->Unit(benchmark::kMillisecond);

void BM_ScanfLoop(benchmark::State& state) {
  const NumbersFile& file = numbersFile();
  for (auto _ : state) {
    std::FILE* f = std::fopen(file.path.c_str(), "r");
    int value = 0;
    std::int32_t sum = 0;
    std::int64_t count = 0;
    while (std::fscanf(f, "%d", &value) == 1 && value != 0) {
      sum = tree::wrappingAdd(sum, value);
      ++count;
    }
    std::fclose(f);
    benchmark::DoNotOptimize(sum);
    if (count != kNumbers) state.SkipWithError("the scanf loop stopped early");
  }
  state.SetItemsProcessed(state.iterations() * kNumbers);
  state.SetBytesProcessed(state.iterations() * file.bytes);
}
BENCHMARK(BM_ScanfLoop)->Unit(benchmark::kMillisecond);

}  // namespace
