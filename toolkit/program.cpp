#include "toolkit/program.h"

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <new>
#include <unistd.h>

namespace tree {
namespace {

constexpr std::string_view kOutOfMemory = ": out of memory\n";

// Runs the program and settles its exit status; `diagnostic` receives the one
// line for standard error, or stays empty. Throws std::bad_alloc when memory
// runs out, after the run's records have been released.
int execute(const Program& program, Input& in, Output& out, std::string& diagnostic) {
  const int status = program.run(in, out);
  flush(out);
  if (out.error == 0 && out.fd >= 0 && ::close(out.fd) != 0 && errno != EBADF && errno != EINTR)
    out.error = errno;
  if (out.error != 0) {
    diagnostic = std::string(program.name) + ": write error: " + std::strerror(out.error) + "\n";
    return kExitFailure;
  }
  if (!in.problem.empty()) {
    diagnostic = std::string(program.name) + ": " + in.problem + "\n";
    return kExitMalformedInput;
  }
  return status;
}

// One write, so that the line is not split among other writers' output.
void writeDiagnostic(std::string_view line) {
  [[maybe_unused]] const ssize_t ignored = ::write(STDERR_FILENO, line.data(), line.size());
}

}  // namespace

int programMain(const Program& program, int /*argc*/, char** /*argv*/) {
  try {
    Input in = inputFromDescriptor(STDIN_FILENO);
    Output out = outputToDescriptor(STDOUT_FILENO);
    std::string diagnostic;
    const int status = execute(program, in, out, diagnostic);
    if (!diagnostic.empty()) writeDiagnostic(diagnostic);
    return status;
  } catch (const std::bad_alloc&) {
    // Composed without allocating: memory is what ran out. Output still
    // buffered is dropped, since the run was cut short.
    char line[128];
    const std::size_t nameLength = std::min(program.name.size(), sizeof line - kOutOfMemory.size());
    std::memcpy(line, program.name.data(), nameLength);
    std::memcpy(line + nameLength, kOutOfMemory.data(), kOutOfMemory.size());
    writeDiagnostic({line, nameLength + kOutOfMemory.size()});
    return kExitFailure;
  }
}

RunResult runInProcess(const Program& program, std::string_view input) {
  RunResult result;
  try {
    Input in = inputFromString(input);
    Output out = outputToString();
    result.status = execute(program, in, out, result.err);
    result.out = std::move(out.collected);
  } catch (const std::bad_alloc&) {
    result.out.clear();
    result.err = std::string(program.name) + std::string(kOutOfMemory);
    result.status = kExitFailure;
  }
  return result;
}

}  // namespace tree
