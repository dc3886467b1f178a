#include "toolkit/run/program.h"

#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <iterator>
#include <new>

#include "toolkit/run/descriptor.h"
#include "toolkit/run/visible.h"

namespace tree {
namespace {

constexpr std::string_view kOutOfMemory = ": out of memory\n";

// Hands on the rest of the output and checks that all of it was written; a
// descriptor is closed so that a failure only reported at close counts too.
// EBADF means standard output was closed from the start (`>&-`) and nothing
// was written to it, so nothing was lost; after EINTR Linux has released the
// descriptor all the same, and closing it again could close another.
void finishOutput(Output& out) {
  flush(out);
  if (out.fd >= 0 && ::close(out.fd) != 0 && errno != EBADF && errno != EINTR) throw WriteError(errno);
}

// Does `work` and settles its exit status; `diagnostic` receives the one line
// for standard error, or stays empty. A failed write ends the work at once.
// When memory runs out, a run of programMain ends in its new-handler; any
// other gets std::bad_alloc, after the work's records have been released.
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

// The run that programMain is doing, for its diagnostics and for the way out
// that cannot return to it, the new-handler.
struct RunInProgress {
  const Program* program = nullptr;
  Input* in = nullptr;
  Output* out = nullptr;
  bool oneTerminal = false;  // standard output and standard error are the same terminal
};
RunInProgress current;

// Whether a diagnostic must first end the line the output left unfinished: only
// where both go to one terminal, so that the message does not stick to the
// output there. A file or pipe gets exactly the output and the line.
bool startsOwnLine() { return current.oneTerminal && current.out != nullptr && current.out->last != '\n'; }

// One write for the whole line where standard error takes it, so that the
// line is not split among other writers' output; the rest follows, waited on
// like standard output. Nothing can be reported if standard error fails.
void writeDiagnostic(std::string_view line) {
  if (startsOwnLine()) {
    // Appended piece by piece: GCC 12 at -O3 takes "\n" + string for an overlapping copy.
    std::string text(1, '\n');
    text += line;
    writeAll(STDERR_FILENO, text.data(), text.size());
    return;
  }
  writeAll(STDERR_FILENO, line.data(), line.size());
}

// "PROGRAM: out of memory", composed without allocating: memory is what ran out.
void reportOutOfMemory(const Program& program) {
  char line[128];
  std::size_t length = 0;
  if (startsOwnLine()) line[length++] = '\n';
  const std::size_t nameLength = std::min(program.name.size(), sizeof line - length - kOutOfMemory.size());
  std::memcpy(line + length, program.name.data(), nameLength);
  length += nameLength;
  std::memcpy(line + length, kOutOfMemory.data(), kOutOfMemory.size());
  length += kOutOfMemory.size();
  writeAll(STDERR_FILENO, line, length);
}

// The new-handler of a run in a process of its own: memory has run out, and
// the run ends here, as it would by std::bad_alloc but without making the
// exception, which needs memory too. (Where malloc hands freed blocks straight
// back to the kernel, no reserve set aside for it would still be there.) The
// input is given back, and the output composed so far, a prefix of the whole,
// goes out before the line.
[[noreturn]] void endOutOfMemory() {
  if (current.in != nullptr) giveBackUnread(*current.in);
  if (Output* out = current.out; out != nullptr && out->fd >= 0 && out->used > 0) {
    out->last = out->buffer[out->used - 1];
    writeAll(out->fd, out->buffer.get(), out->used, out->chunk);
  }
  reportOutOfMemory(*current.program);
  ::_exit(kExitFailure);
}

// Whether standard output and standard error are the same terminal.
bool sameTerminal() {
  struct stat out {};
  struct stat err {};
  return ::isatty(STDOUT_FILENO) == 1 && ::fstat(STDOUT_FILENO, &out) == 0 && ::fstat(STDERR_FILENO, &err) == 0 &&
         S_ISCHR(err.st_mode) && out.st_rdev == err.st_rdev;
}

#ifndef TREE_PLAIN_SYSTEM
// The input that a signal ending the run gives back: set once the input is
// whole, and null outside a run.
std::atomic<Input*> inputToGiveBack{nullptr};
static_assert(std::atomic<Input*>::is_always_lock_free, "a signal handler reads inputToGiveBack");

// The signals, besides SIGPIPE and SIGXFSZ, that end the process by default
// and come from outside it: a terminal, `kill`, `timeout`, a CPU limit, a
// timer. (Faults such as SIGSEGV are the program's own, and SIGKILL cannot be
// caught.)
sigset_t endingSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  for (const int signal : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU,
                           SIGIO, SIGPWR, SIGSTKFLT})
    sigaddset(&signals, signal);
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) sigaddset(&signals, signal);
  return signals;
}

// The handler of the ending signals: gives the input back, then ends the
// process by the same signal at its default, so that the parent sees the
// status (and for SIGQUIT or SIGXCPU the core dump) it would have seen.
// Never returns, so a read it cut short is never resumed. Only lseek and the
// signal calls are made, all of them async-signal-safe; the other ending
// signals are held from the start of the handler, so none comes between.
void giveBackAndEnd(int signal) {
  if (Input* in = inputToGiveBack.load(std::memory_order_acquire); in != nullptr) giveBackUnread(*in);
  struct sigaction byDefault {};
  byDefault.sa_handler = SIG_DFL;
  sigemptyset(&byDefault.sa_mask);
  ::sigaction(signal, &byDefault, nullptr);
  ::raise(signal);  // held until the mask lets it through
  sigset_t one;
  sigemptyset(&one);
  sigaddset(&one, signal);
  ::sigprocmask(SIG_UNBLOCK, &one, nullptr);
  ::_exit(128 + signal);  // not reached: the signal has ended the process
}

// Sets up the ways out of one programMain and takes them down at its end.
//
// SIGPIPE and SIGXFSZ, where they are at their default when the run starts,
// are blocked while it writes: a write that raises one then fails with EPIPE
// or EFBIG and ends the run as any failed write does. Once the unread input
// has been given back, releaseSignals() unblocks them, and the signal that the
// kernel raised ends the process as it would have at the write. Ignored or
// blocked by the parent, they stay so, and the failed write is reported with
// status 3.
//
// The other signals that end a process get giveBackAndEnd as their handler
// where they are at their default and not blocked when the run starts; ignored
// or blocked, they stay so. They are held while the handlers go in, and a
// signal found ignored gets its disposition back before any can arrive. The
// handlers stay after the run: with no input to give back they only end the
// process as the default would.
struct ExitPaths {
  // Out of line, so that the signal sets and actions it fills take no room
  // in programMain's frame, which stays on the stack for the whole run.
  [[gnu::noinline]] explicit ExitPaths(const Program& program) {
    current.program = &program;
    current.oneTerminal = sameTerminal();
    std::set_new_handler(endOutOfMemory);
    sigemptyset(&held);
    sigset_t blocked;
    if (::sigprocmask(SIG_BLOCK, nullptr, &blocked) != 0) return;
    for (const int signal : {SIGPIPE, SIGXFSZ}) {
      struct sigaction action {};
      if (::sigaction(signal, nullptr, &action) == 0 && action.sa_handler == SIG_DFL &&
          sigismember(&blocked, signal) == 0)
        sigaddset(&held, signal);
    }
    ::sigprocmask(SIG_BLOCK, &held, nullptr);
    catchEndingSignals(blocked);
  }
  ~ExitPaths() {
    inputToGiveBack.store(nullptr, std::memory_order_release);
    releaseSignals();
    std::set_new_handler(nullptr);
    current = RunInProgress{};
  }
  ExitPaths(const ExitPaths&) = delete;
  ExitPaths& operator=(const ExitPaths&) = delete;

  // From here on, a signal that ends the run gives `in` back first.
  static void watch(Input& in) { inputToGiveBack.store(&in, std::memory_order_release); }

  void releaseSignals() {
    ::sigprocmask(SIG_UNBLOCK, &held, nullptr);
    sigemptyset(&held);
  }

  // Installs giveBackAndEnd for the ending signals not in `blocked`: one
  // sigaction each, which also tells what was there before.
  static void catchEndingSignals(const sigset_t& blocked) {
    const sigset_t ending = endingSignals();
    sigset_t open;
    sigemptyset(&open);
    for (int signal = 1; signal <= SIGRTMAX; ++signal)
      if (sigismember(&ending, signal) == 1 && sigismember(&blocked, signal) == 0) sigaddset(&open, signal);
    ::sigprocmask(SIG_BLOCK, &open, nullptr);
    struct sigaction handler {};
    handler.sa_handler = giveBackAndEnd;
    handler.sa_mask = ending;
    for (int signal = 1; signal <= SIGRTMAX; ++signal) {
      struct sigaction before {};
      if (sigismember(&open, signal) != 1 || ::sigaction(signal, &handler, &before) != 0) continue;
      // Ignored: ignored again, which also drops one that came meanwhile.
      if (before.sa_handler != SIG_DFL) ::sigaction(signal, &before, nullptr);
    }
    ::sigprocmask(SIG_UNBLOCK, &open, nullptr);
  }

  sigset_t held{};  // the signals blocked for the run
};
#else
// The ways out of one programMain in the plain build, which has no signals:
// nothing from outside ends a run, and a failed write is one like any other.
struct ExitPaths {
  explicit ExitPaths(const Program& program) {
    current.program = &program;
    current.oneTerminal = sameTerminal();
    std::set_new_handler(endOutOfMemory);
  }
  ~ExitPaths() {
    std::set_new_handler(nullptr);
    current = RunInProgress{};
  }
  ExitPaths(const ExitPaths&) = delete;
  ExitPaths& operator=(const ExitPaths&) = delete;

  static void watch(Input& /*in*/) {}
  void releaseSignals() {}
};
#endif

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
    const auto known = std::find_if(std::begin(kArguments), std::end(kArguments),
                                    [argument](const Argument& a) { return a.name == argument; });
    if (optionsEnded || known == std::end(kArguments)) return {Invocation::Kind::Refused, {}, argument};
    optionsEnded = known->endsOptions;
    invocation.kind = std::max(invocation.kind, known->asks);
    invocation.shown.dot = invocation.shown.dot || known->shows.dot;
    invocation.shown.steps = invocation.shown.steps || known->shows.steps;
  }
  return invocation;
}

std::string usage(const Program& program) {
  const std::string name(program.name);
  const FormFacts form = describeForm(program.form);
  std::string text = "Usage: " + name + " < FILE\n   or: COMMAND | " + name + "\n   or: " + name +
                     " --help | --version\n   or: " + name + " --dot < FILE | dot -Tsvg > tree.svg\n   or: " + name +
                     " --steps [--dot] < FILE\n";
  text += form.reads;
  text += "\nAn argument -- ends the options; any argument after it is refused.";
  text += "\nExample: echo \"" + std::string(program.example) + "\" | " + name + "\n\n";
  text += wrapped(program.prints);
  text += "\n\n";
  text += wrapped(
      "With --dot, builds the same and writes instead a graph of what it built in the DOT language of "
      "Graphviz, the values that any sum adds up filled in. dot lays out a few thousand records comfortably "
      "and grows slow beyond that.");
  text += "\n\n";
  text += wrapped(
      "With --steps, builds the same and writes instead a line for each value taken from the list, in list "
      "order: where it went or why it was refused, and every rotation as \"rotate left at V\" or \"rotate right "
      "at V\", V being the record that goes down, with the case (LL, RR, LR, RL) and the balance found; a "
      "program that rewrites its tree then adds a line for each record. With --steps --dot, in place of each "
      "line a graph of the whole tree after that step, the new record outlined in red and the records a rotation "
      "moved in blue, so the output grows with the square of the list. Kept in a file, the stream is a "
      "picture per step by Graphviz: dot -Tpng -O FILE writes FILE.png, FILE.2.png and on.");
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
  // Outside the try, so that every way out gives back the input the list did
  // not use, and knows where the output stands; before the ways out, so that
  // these are taken down while both still exist.
  Input in;
  Output out;
  ExitPaths exits(program);
  current.in = &in;
  current.out = &out;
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
        in = inputFromDescriptor(STDIN_FILENO);
        ExitPaths::watch(in);
        break;
    }
    out = outputToDescriptor(STDOUT_FILENO);
    out.dot = invocation.shown.dot ? &program : nullptr;
    out.steps = invocation.shown.steps ? &program : nullptr;
    std::string diagnostic;
    const auto printText = [&text](Input&, Output& o) {
      writeText(o, text);
      return 0;
    };
    const bool runs = invocation.kind == Invocation::Kind::Run;
    const int status =
        runs ? settle(program, in, out, diagnostic, program.run) : settle(program, in, out, diagnostic, printText);
    giveBackUnread(in);
    exits.releaseSignals();
    if (!diagnostic.empty()) writeDiagnostic(diagnostic);
    return status;
  } catch (const std::bad_alloc&) {
    // Thrown without the new-handler, as by the arena's own mappings. Output
    // still buffered is dropped, since the run was cut short: what was
    // written is a prefix of the whole.
    giveBackUnread(in);
    reportOutOfMemory(program);
    return kExitFailure;
  }
}

RunResult runInProcess(const Program& program, std::string_view input, Shown shown) {
  RunResult result;
  try {
    Input in = inputFromString(input);
    Output out = outputToString();
    out.dot = shown.dot ? &program : nullptr;
    out.steps = shown.steps ? &program : nullptr;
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
