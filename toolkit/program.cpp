#include "toolkit/program.h"

#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

#include "toolkit/visible.h"

namespace tree {
namespace {

constexpr std::string_view kOutOfMemory = ": out of memory\n";

// Hands on the rest of the output and checks that all of it was written; a
// descriptor is closed so that a failure only reported at close counts too.
void finishOutput(Output& out) {
  flush(out);
  if (out.fd >= 0 && ::close(out.fd) != 0 && errno != EBADF && errno != EINTR) throw WriteError(errno);
}

// Does `work` and settles its exit status; `diagnostic` receives the one line
// for standard error, or stays empty. A failed write ends the work at once.
// Throws std::bad_alloc when memory runs out, after the work's records have
// been released.
template <class Work>
int settle(const Program& program, Input& in, Output& out, std::string& diagnostic, Work&& work) {
  try {
    const int status = work(in, out);
    finishOutput(out);
    if (!in.problem.empty()) {
      diagnostic = std::string(program.name) + ": " + in.problem + "\n";
      return kExitMalformedInput;
    }
    return status;
  } catch (const WriteError& failure) {
    diagnostic = std::string(program.name) + ": write error: " + std::strerror(failure.error) + "\n";
    return kExitFailure;
  }
}

// Set aside at start-up and given back when memory first runs out, so that
// the std::bad_alloc reporting it can still be made even where the run has
// taken every byte the limit allows.
void* outOfMemoryReserve = nullptr;
constexpr std::size_t kReserveSize = std::size_t{16} << 10;

void releaseReserve() {
  std::free(outOfMemoryReserve);
  outOfMemoryReserve = nullptr;
  throw std::bad_alloc();
}

// Holds the reserve for one programMain and hands it back at its end.
struct ReserveForOutOfMemory {
  ReserveForOutOfMemory() {
    outOfMemoryReserve = std::malloc(kReserveSize);
    if (outOfMemoryReserve != nullptr) std::set_new_handler(releaseReserve);
  }
  ~ReserveForOutOfMemory() {
    std::set_new_handler(nullptr);
    std::free(outOfMemoryReserve);
    outOfMemoryReserve = nullptr;
  }
  ReserveForOutOfMemory(const ReserveForOutOfMemory&) = delete;
  ReserveForOutOfMemory& operator=(const ReserveForOutOfMemory&) = delete;
  bool held() const { return outOfMemoryReserve != nullptr; }
};

// One write, so that the line is not split among other writers' output.
void writeDiagnostic(std::string_view line) {
  [[maybe_unused]] const ssize_t ignored = ::write(STDERR_FILENO, line.data(), line.size());
}

// "PROGRAM: out of memory", composed without allocating: memory is what ran out.
void reportOutOfMemory(const Program& program) {
  char line[128];
  const std::size_t nameLength = std::min(program.name.size(), sizeof line - kOutOfMemory.size());
  std::memcpy(line, program.name.data(), nameLength);
  std::memcpy(line + nameLength, kOutOfMemory.data(), kOutOfMemory.size());
  writeDiagnostic({line, nameLength + kOutOfMemory.size()});
}

// What the program reads, and what ends the list early with status 2; the two
// depend on each other, so they are told together.
struct FormFacts {
  std::string_view reads;
  std::string_view endsEarly;
};

FormFacts describeForm(ListForm form) {
  switch (form) {
    case ListForm::ZeroTerminated:
      return {"Reads integers from standard input up to the first 0, which ends the list.",
              "the input ended before the 0, or held a word that is not a number or a number outside the "
              "32-bit range"};
    case ListForm::ZeroTerminatedOrBadToken:
      return {
          "Reads integers from standard input up to the first 0, or up to the first word\n"
          "that is not a number; either ends the list.",
          "the input ended before the 0 or such a word, or held a number outside the 32-bit range"};
    case ListForm::Counted:
      return {"Reads a count n from standard input, then n integers.",
              "the input ended before the n-th value, or held a word that is not a number or a number "
              "outside the 32-bit range"};
  }
  return {};
}

// `text` broken into lines of at most 79 columns at blanks.
std::string wrapped(std::string_view text) {
  std::string lines;
  std::size_t column = 0;
  while (!text.empty()) {
    const std::size_t blank = text.find(' ');
    const std::string_view word = text.substr(0, blank);
    if (column > 0 && column + 1 + word.size() > 79) {
      lines += '\n';
      column = 0;
    } else if (column > 0) {
      lines += ' ';
      ++column;
    }
    lines += word;
    column += word.size();
    text.remove_prefix(blank == std::string_view::npos ? text.size() : blank + 1);
  }
  return lines;
}

}  // namespace

Invocation parseArguments(int argc, const char* const* argv) {
  Invocation invocation;
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (!optionsEnded && argument == "--") {
      optionsEnded = true;
    } else if (!optionsEnded && argument == "--help") {
      invocation.kind = Invocation::Kind::Help;
    } else if (!optionsEnded && argument == "--version") {
      if (invocation.kind != Invocation::Kind::Help) invocation.kind = Invocation::Kind::Version;
    } else if (!optionsEnded && argument == "--dot") {
      if (invocation.kind == Invocation::Kind::Run) invocation.kind = Invocation::Kind::Dot;
    } else {
      return {Invocation::Kind::Refused, argument};
    }
  }
  return invocation;
}

std::string usage(const Program& program) {
  const std::string name(program.name);
  const FormFacts form = describeForm(program.form);
  std::string text = "Usage: " + name + " < FILE\n   or: COMMAND | " + name + "\n   or: " + name +
                     " --help | --version\n   or: " + name + " --dot < FILE | dot -Tsvg > tree.svg\n";
  text += form.reads;
  text += "\nExample: echo \"" + std::string(program.example) + "\" | " + name + "\n\n";
  text += wrapped(program.prints);
  text += "\n\n";
  text += wrapped(
      "With --dot, builds the same and writes instead a graph of what it built in the DOT language of "
      "Graphviz, the values that any sum adds up filled in. dot lays out a few thousand records comfortably "
      "and grows slow beyond that.");
  text += "\n\n";
  text += wrapped("Exit status: " + std::to_string(program.normalStatus) + " after a normal run; 2 if " +
                  std::string(form.endsEarly) +
                  " (the output is still complete for the values read), if standard input could not be read, "
                  "or if an argument was refused; 3 if the output could not be written or memory ran out.");
  text += "\n\nFull documentation: man " + name + "\n";
  return text;
}

std::string versionLine(const Program& program) { return std::string(program.name) + " " TREE_VERSION "\n"; }

std::string refusal(const Program& program, std::string_view argument) {
  const std::string name(program.name);
  return name + ": unexpected argument '" + visible(argument) + "'\nThe list is read from standard input: try '" +
         name + " < FILE'.\nTry '" + name + " --help' for more information.\n";
}

int programMain(const Program& program, int argc, char** argv) {
  const ReserveForOutOfMemory reserve;
  if (!reserve.held()) {
    reportOutOfMemory(program);
    return kExitFailure;
  }
  // Outside the try, so that every way out gives back the input the list did not use.
  Input in;
  try {
    const Invocation invocation = parseArguments(argc, argv);
    std::string text;
    switch (invocation.kind) {
      case Invocation::Kind::Help:
        text = usage(program);
        break;
      case Invocation::Kind::Version:
        text = versionLine(program);
        break;
      case Invocation::Kind::Refused:
        writeDiagnostic(refusal(program, invocation.refused));
        return kExitMalformedInput;
      case Invocation::Kind::Run:
      case Invocation::Kind::Dot:
        in = inputFromDescriptor(STDIN_FILENO);
        break;
    }
    Output out = outputToDescriptor(STDOUT_FILENO);
    out.dot = invocation.kind == Invocation::Kind::Dot;
    std::string diagnostic;
    const auto printText = [&text](Input&, Output& o) {
      writeText(o, text);
      return 0;
    };
    const bool runs = invocation.kind == Invocation::Kind::Run || invocation.kind == Invocation::Kind::Dot;
    const int status =
        runs ? settle(program, in, out, diagnostic, program.run) : settle(program, in, out, diagnostic, printText);
    giveBackUnread(in);
    if (!diagnostic.empty()) writeDiagnostic(diagnostic);
    return status;
  } catch (const std::bad_alloc&) {
    // Output still buffered is dropped, since the run was cut short: what
    // was written is a prefix of the whole.
    giveBackUnread(in);
    reportOutOfMemory(program);
    return kExitFailure;
  }
}

RunResult runInProcess(const Program& program, std::string_view input, bool dot) {
  RunResult result;
  try {
    Input in = inputFromString(input);
    Output out = outputToString();
    out.dot = dot;
    result.status = settle(program, in, out, result.err, program.run);
    result.out = std::move(out.collected);
  } catch (const std::bad_alloc&) {
    result.out.clear();
    result.err = std::string(program.name) + std::string(kOutOfMemory);
    result.status = kExitFailure;
  }
  return result;
}

}  // namespace tree
