// Runs a built program as a separate process with a given standard input and
// resource limits, and collects what it wrote and how it ended.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace treetest {

enum class StdoutKind { Capture, DevFull, Closed };

// What a signal is in the program when it starts. The test process ignores
// SIGPIPE, and dispositions and the signal mask pass through exec, so each
// run says what it means.
enum class Disposition { Ignored, Default, Blocked };

struct ProcessOptions {
  std::string input;
  std::vector<std::string> arguments;
  StdoutKind stdoutKind = StdoutKind::Capture;
  rlim_t stackLimit = 0;         // bytes; 0 leaves the limit alone
  rlim_t addressSpaceLimit = 0;  // bytes; 0 leaves the limit alone
  rlim_t dataLimit = 0;          // bytes of heap and private mappings (RLIMIT_DATA); 0 leaves it alone
  // Standard input is a pipe that stays open after the input, so a program
  // that reads past its list waits for more: it is then killed, and the
  // result says it waited for input.
  bool holdInputOpen = false;
  // Descriptors the program gets as they are (a terminal, a pipe, a file the
  // test shares with it), in place of `input` and of capturing its output.
  int stdinFd = -1;
  int stdoutFd = -1;
  int stderrFd = -1;
  std::optional<rlim_t> fileSizeLimit;   // bytes, 0 included
  std::vector<std::string> environment;  // NAME=VALUE, in place of any NAME the test has
  bool environmentOnly = false;          // the program gets `environment` alone, none of the test's
  // Address-space layout randomisation off (ADDR_NO_RANDOMIZE), so that among
  // other things the stack pointer starts at the same depth in every run.
  bool fixedLayout = false;
  Disposition sigpipe = Disposition::Ignored;
  Disposition sigxfsz = Disposition::Default;
  // Any other signal the run must find in a given state; those not named are
  // as the test process has them, which a shell may have set to ignored.
  std::vector<std::pair<int, Disposition>> dispositions;
  // Only a guard against a program that never ends: a run that outlives it is
  // killed and fails. No test relies on it to see that a program waits.
  int timeoutSeconds = 900;
};

struct ProcessResult {
  std::string out;
  std::string err;
  int status = -1;              // exit status, or -1 when a signal ended the process
  int signal = 0;               // the signal that ended it, or 0
  bool timedOut = false;        // killed by the guard of timeoutSeconds
  bool waitedForInput = false;  // under holdInputOpen: took all its input, then waited in a read for more
};

// A program started and not yet waited for.
struct StartedProcess {
  pid_t pid = -1;
  int outFd = -1;        // captured standard output, or -1
  int errFd = -1;        // captured standard error, or -1
  int inputWriter = -1;  // the pipe held open under holdInputOpen, or -1
  int exitFd = -1;       // a pidfd: readable once the program has ended
  bool inputHeldOpen = false;
  std::chrono::steady_clock::time_point deadline;  // of the guard
};

// Everything `fd` gives from where it stands to its end (or, for a terminal's
// master, to the EIO that comes once no process holds the terminal).
std::string readToEnd(int fd);

// The folder of the programs under test, and a program's path in it, by name.
std::string programFolder();
std::string programPath(const std::string& name);

ProcessResult runProcess(const std::string& path, const ProcessOptions& options);

// runProcess in two halves, for tests that act on the descriptors while the
// program runs.
StartedProcess startProcess(const std::string& path, const ProcessOptions& options);
ProcessResult finishProcess(StartedProcess& process);

// What the kernel keeps about a program while it runs, for tests that must act
// at a given point of its run. These are facts, not guesses from the
// scheduler state: a program "S" may sleep anywhere, and a byte queued on a
// terminal may not have reached the line discipline yet.

// The counts of /proc/PID/io: bytes every read call returned, and read calls
// made, from any descriptor (the loader's reads of libraries included).
struct ReadCounts {
  std::uint64_t bytes = 0;
  std::uint64_t calls = 0;
};
ReadCounts readCounts(pid_t pid);

// The system call the program is asleep in, from /proc/PID/syscall; none
// while it runs on a processor, is outside any call, or has ended.
struct SleepingCall {
  long number = -1;
  std::uint64_t firstArgument = 0;
};
std::optional<SleepingCall> sleepingCall(pid_t pid);

// Whether the program sleeps in a read of its standard input.
bool sleepsReadingInput(pid_t pid);
// Whether it sleeps in poll, where it only goes after a descriptor said EAGAIN.
bool sleepsInPoll(pid_t pid);

// Checks `ready` until it holds and is then true; false once the program has
// ended without it, or the guard of timeoutSeconds has run out. The checks are
// paced by a short wait on the program's end, which decides nothing.
bool waitUntil(const StartedProcess& process, const std::function<bool()>& ready);

// Stops the program with SIGSTOP and waits until it has stopped: true, or
// false where it ended first. It stays stopped until it is sent SIGCONT, and
// a signal sent to it meanwhile waits until then.
bool stopProcess(const StartedProcess& process);

// Whether `err` is exactly one line, newline-terminated, that starts with
// "PROGRAM: ": the shape of every diagnostic a program writes.
bool isOneDiagnosticLine(std::string_view err, std::string_view program);

// " (after N values)" and the newline: how every status-2 line ends.
std::string afterValues(std::size_t n);

}  // namespace treetest
