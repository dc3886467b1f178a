#include "toolkit/program.h"

#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "toolkit/visible.h"

namespace tree {
namespace {

constexpr std::string_view kOutOfMemory = ": out of memory\n";

// Hands on the rest of the output and checks that all of it was written; a
// descriptor is closed so that a failure only reported at close counts too.
bool finishOutput(const Program& program, Output& out, std::string& diagnostic) {
  flush(out);
  if (out.error == 0 && out.fd >= 0 && ::close(out.fd) != 0 && errno != EBADF && errno != EINTR) out.error = errno;
  if (out.error == 0) return true;
  diagnostic = std::string(program.name) + ": write error: " + std::strerror(out.error) + "\n";
  return false;
}

// Runs the program and settles its exit status; `diagnostic` receives the one
// line for standard error, or stays empty. Throws std::bad_alloc when memory
// runs out, after the run's records have been released.
int execute(const Program& program, Input& in, Output& out, std::string& diagnostic) {
  const int status = program.run(in, out);
  if (!finishOutput(program, out, diagnostic)) return kExitFailure;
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

// Prints --help or --version on standard output.
int printInformation(const Program& program, const std::string& text) {
  Output out = outputToDescriptor(STDOUT_FILENO);
  writeText(out, text);
  std::string diagnostic;
  if (finishOutput(program, out, diagnostic)) return 0;
  writeDiagnostic(diagnostic);
  return kExitFailure;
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
    } else {
      return {Invocation::Kind::Refused, argument};
    }
  }
  return invocation;
}

std::string usage(const Program& program) {
  const std::string name(program.name);
  const FormFacts form = describeForm(program.form);
  std::string text =
      "Usage: " + name + " < FILE\n   or: COMMAND | " + name + "\n   or: " + name + " --help | --version\n";
  text += form.reads;
  text += "\nExample: echo \"" + std::string(program.example) + "\" | " + name + "\n\n";
  text += wrapped(program.prints);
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
  const Invocation invocation = parseArguments(argc, argv);
  switch (invocation.kind) {
    case Invocation::Kind::Help:
      return printInformation(program, usage(program));
    case Invocation::Kind::Version:
      return printInformation(program, versionLine(program));
    case Invocation::Kind::Refused:
      writeDiagnostic(refusal(program, invocation.refused));
      return kExitMalformedInput;
    case Invocation::Kind::Run:
      break;
  }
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
