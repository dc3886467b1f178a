/*
 * Runs a program as a child process under chosen streams, signals, limits and environment, and
 * collects how it ended and what it wrote. startProcess prepares the descriptors, forks and
 * executes; finishProcess waits until the deadline, kills a child that is late, reaps it and reads
 * its output. Between the two, a test can watch the child through /proc with waitUntil or stop it.
 * Each started process needs one finishProcess, which releases its descriptors and clears the
 * record.
 */
#include "tests/support/process.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/personality.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <vector>

extern char** environ;

namespace treetest {
namespace {

// An unread pipe fills up and blocks its writer; a memory file does not, so output can wait there
// until the child has ended. Close-on-exec keeps this descriptor itself out of the program.
int memoryFile(const char* name) {
  const int fd = ::memfd_create(name, MFD_CLOEXEC);
  if (fd < 0) throw std::runtime_error("memfd_create failed");
  return fd;
}

void writeAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // the reader went away; what it read is what counts
    done += static_cast<std::size_t>(n);
  }
}

// The child's descriptor shares this one's offset, which its writes leave at the end, hence the
// seek back to the start.
std::string readAll(int fd) {
  ::lseek(fd, 0, SEEK_SET);
  return readToEnd(fd);
}

// Called in the child between fork and exec. It leaves by _exit, so that the exit handlers and
// buffered output copied from the test process do not run there.
void limit(int resource, rlim_t bytes) {
  rlimit value{bytes, bytes};
  if (::setrlimit(resource, &value) != 0) _exit(126);
}

// Ignored signals and the signal mask both survive execve, so both are set outright and nothing of
// the test process's own state reaches the program by accident.
void setDisposition(int signal, Disposition disposition) {
  ::signal(signal, disposition == Disposition::Ignored ? SIG_IGN : SIG_DFL);
  sigset_t one;
  sigemptyset(&one);
  sigaddset(&one, signal);
  ::sigprocmask(disposition == Disposition::Blocked ? SIG_BLOCK : SIG_UNBLOCK, &one, nullptr);
}

// The test's environment with `own` (NAME=VALUE) in place of the same names,
// or `own` alone.
std::vector<char*> environmentWith(const std::vector<std::string>& own, bool ownOnly) {
  std::vector<char*> variables;
  // Keeps the '=' in the name, so that "PATH=" is not taken for the start of "PATHS=".
  const auto name = [](std::string_view entry) { return entry.substr(0, entry.find('=') + 1); };
  for (char** variable = environ; !ownOnly && *variable != nullptr; ++variable) {
    const std::string_view entry(*variable);
    if (std::none_of(own.begin(), own.end(), [&](const std::string& mine) { return name(mine) == name(entry); }))
      variables.push_back(*variable);
  }
  // The list borrows its strings from `own` and the environment, so both must stay unchanged until
  // execve.
  for (const std::string& mine : own) variables.push_back(const_cast<char*>(mine.c_str()));
  variables.push_back(nullptr);
  return variables;
}

}  // namespace

std::string readToEnd(int fd) {
  std::string bytes;
  char chunk[1 << 16];
  for (;;) {
    // A read error ends the loop as the end of the file does, and what was read so far is
    // returned.
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    bytes.append(chunk, static_cast<std::size_t>(n));
  }
  return bytes;
}

// TREE_TEST_PROGRAMS names another build's bin/ to run instead of this
// build's: CI runs the end-to-end tests again on the programs the package holds.
std::string programFolder() {
  const char* other = std::getenv("TREE_TEST_PROGRAMS");
  // An empty variable counts as unset.
  return other != nullptr && *other != '\0' ? other : TREE_PROGRAM_DIR;
}

std::string programPath(const std::string& name) { return programFolder() + "/" + name; }

StartedProcess startProcess(const std::string& path, const ProcessOptions& options) {
  // A child that stops reading must not take the test process down with it.
  ::signal(SIGPIPE, SIG_IGN);
  StartedProcess process;
  // One deadline, set before the fork, covers every later wait together.
  process.deadline = std::chrono::steady_clock::now() + std::chrono::seconds(options.timeoutSeconds);
  process.inputHeldOpen = options.stdinFd < 0 && options.holdInputOpen;
  process.outFd = options.stdoutFd < 0 ? memoryFile("stdout") : -1;
  process.errFd = options.stderrFd < 0 ? memoryFile("stderr") : -1;
  int inFd = options.stdinFd;
  int pipeFds[2] = {-1, -1};
  if (inFd >= 0) {
    // the caller's own descriptor
  } else if (options.holdInputOpen) {
    // Without O_CLOEXEC the program would inherit the pipe's write end and could never see the end
    // of its own input.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    inFd = pipeFds[0];
  } else {
    inFd = memoryFile("stdin");
    // The child shares this offset, so the file is rewound after writing; otherwise the program
    // would start at the end and read nothing.
    writeAll(inFd, options.input);
    ::lseek(inFd, 0, SEEK_SET);
  }
  const int fullFd = options.stdoutKind == StdoutKind::DevFull ? ::open("/dev/full", O_WRONLY | O_CLOEXEC) : -1;
  // The argument and environment lists are built before the fork, because a child of a process
  // with several threads should not allocate memory before execve.
  std::vector<char*> argv{const_cast<char*>(path.c_str())};
  for (const std::string& argument : options.arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp = environmentWith(options.environment, options.environmentOnly);

  process.pid = ::fork();
  if (process.pid < 0) throw std::runtime_error("fork failed");
  // dup2 clears close-on-exec on the copies it makes, so the three standard streams survive execve
  // while the originals close.
  if (process.pid == 0) {
    ::dup2(inFd, STDIN_FILENO);
    // A descriptor from the caller takes precedence over stdoutKind.
    if (options.stdoutFd >= 0)
      ::dup2(options.stdoutFd, STDOUT_FILENO);
    else if (options.stdoutKind == StdoutKind::Closed)
      ::close(STDOUT_FILENO);
    else
      ::dup2(options.stdoutKind == StdoutKind::DevFull ? fullFd : process.outFd, STDOUT_FILENO);
    ::dup2(options.stderrFd >= 0 ? options.stderrFd : process.errFd, STDERR_FILENO);
    // Needed even for the default, since the parent ignores SIGPIPE and the program would inherit
    // that.
    setDisposition(SIGPIPE, options.sigpipe);
    setDisposition(SIGXFSZ, options.sigxfsz);
    // Applied last, so an entry here overrides the two settings above.
    for (const auto& [signal, disposition] : options.dispositions) setDisposition(signal, disposition);
    if (options.stackLimit != 0) limit(RLIMIT_STACK, options.stackLimit);
    if (options.addressSpaceLimit != 0) limit(RLIMIT_AS, options.addressSpaceLimit);
    if (options.dataLimit != 0) limit(RLIMIT_DATA, options.dataLimit);
    // Tested for presence rather than against 0, because 0 is itself a usable limit here.
    if (options.fileSizeLimit) limit(RLIMIT_FSIZE, *options.fileSizeLimit);
    limit(RLIMIT_CORE, 0);  // a death by a signal leaves no core file behind
    if (options.fixedLayout) {
      const int persona = ::personality(0xffffffff);  // only asks
      // Adding the flag to the current persona keeps its other bits, and the setting carries over
      // execve to the program's layout.
      if (persona < 0 || ::personality(static_cast<unsigned long>(persona) | ADDR_NO_RANDOMIZE) < 0) _exit(126);
    }
    ::execve(path.c_str(), argv.data(), envp.data());
    // Reached only when execve fails; 126 marks a failed limit or layout setting instead. The
    // parent sees either as an ordinary exit status.
    _exit(127);
  }

  if (fullFd >= 0) ::close(fullFd);
  // This descriptor turns readable when the child ends, which lets poll wait for that with a
  // timeout, as waitpid cannot.
  process.exitFd = static_cast<int>(::syscall(SYS_pidfd_open, process.pid, 0));
  if (process.exitFd < 0) throw std::runtime_error("pidfd_open failed");
  if (options.stdinFd >= 0) {
    // the caller keeps its descriptor
  } else if (options.holdInputOpen) {
    ::close(pipeFds[0]);
    // The parent's read end is already closed, so if the child ends early this write fails instead
    // of blocking on a full pipe.
    writeAll(pipeFds[1], options.input);  // then keep the pipe open until the child ends
    process.inputWriter = pipeFds[1];
  } else {
    ::close(inFd);
  }
  return process;
}

ProcessResult finishProcess(StartedProcess& process) {
  ProcessResult result;
  if (process.inputHeldOpen) {
    // Every byte was in the pipe before startProcess returned, so a read that
    // sleeps finds the pipe empty: the program has taken all and wants more.
    result.waitedForInput = waitUntil(process, [pid = process.pid] { return sleepsReadingInput(pid); });
    // The result then shows SIGKILL as the signal beside waitedForInput.
    if (result.waitedForInput) ::kill(process.pid, SIGKILL);
  }
  for (;;) {
    // Worked out anew on each turn, so interrupted polls do not extend the deadline.
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(process.deadline - std::chrono::steady_clock::now());
    pollfd ended{process.exitFd, POLLIN, 0};
    // A negative timeout would make poll wait for ever, so a deadline 5 ms past becomes 0, which
    // only checks.
    const int ready = ::poll(&ended, 1, static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0)));
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) {
      result.timedOut = true;
      ::kill(process.pid, SIGKILL);
    }
    break;
  }
  int wstatus = 0;
  while (::waitpid(process.pid, &wstatus, 0) < 0 && errno == EINTR) {
  }
  ::close(process.exitFd);
  if (process.inputWriter >= 0) ::close(process.inputWriter);

  if (WIFEXITED(wstatus)) result.status = WEXITSTATUS(wstatus);
  if (WIFSIGNALED(wstatus)) result.signal = WTERMSIG(wstatus);
  // Read only after the child is reaped, when its own writing is over.
  if (process.outFd >= 0) {
    result.out = readAll(process.outFd);
    ::close(process.outFd);
  }
  if (process.errFd >= 0) {
    result.err = readAll(process.errFd);
    ::close(process.errFd);
  }
  // Drops the closed descriptors and the reaped pid, whose numbers the system may hand out again.
  process = StartedProcess{};
  return result;
}

ProcessResult runProcess(const std::string& path, const ProcessOptions& options) {
  StartedProcess process = startProcess(path, options);
  return finishProcess(process);
}

ReadCounts readCounts(pid_t pid) {
  std::ifstream io("/proc/" + std::to_string(pid) + "/io");
  ReadCounts counts;
  std::string key;
  std::uint64_t value = 0;
  // Takes pairs such as "rchar: 4096". If the file cannot be opened, the counts keep their initial
  // values.
  while (io >> key >> value) {
    if (key == "rchar:") counts.bytes = value;
    if (key == "syscr:") counts.calls = value;
  }
  return counts;
}

std::optional<SleepingCall> sleepingCall(pid_t pid) {
  // "NUMBER ARG1 ... SP PC" while asleep in a call, "-1 SP PC" while asleep
  // outside one, "running" while on a processor.
  std::ifstream file("/proc/" + std::to_string(pid) + "/syscall");
  SleepingCall call;
  std::string first;
  // "running" fails to parse as a number and -1 is filtered out, so neither counts as a call.
  if (!(file >> call.number >> first) || call.number < 0) return std::nullopt;
  std::istringstream(first) >> std::hex >> call.firstArgument;
  return call;
}

bool sleepsReadingInput(pid_t pid) {
  const std::optional<SleepingCall> call = sleepingCall(pid);
  return call && call->number == SYS_read && call->firstArgument == STDIN_FILENO;
}

bool sleepsInPoll(pid_t pid) {
  const std::optional<SleepingCall> call = sleepingCall(pid);
#ifdef SYS_poll
  if (call && call->number == SYS_poll) return true;
#endif
  return call && call->number == SYS_ppoll;
}

// Tests the condition before the deadline, so one that already holds wins even when time is up.
// Between tests it sleeps up to 1 ms on the exit descriptor, and gives up once the child has
// ended.
bool waitUntil(const StartedProcess& process, const std::function<bool()>& ready) {
  for (;;) {
    if (ready()) return true;
    if (std::chrono::steady_clock::now() > process.deadline) return false;
    pollfd ended{process.exitFd, POLLIN, 0};
    if (::poll(&ended, 1, 1) > 0) return false;
  }
}

// SIGSTOP takes effect some time after kill returns, so this waits until the child has really
// stopped; false means it ended first or a call failed.
bool stopProcess(const StartedProcess& process) {
  if (::kill(process.pid, SIGSTOP) != 0) return false;
  siginfo_t info{};
  // WNOWAIT leaves an ending to finishProcess, which does not look for stops.
  while (::waitid(P_PID, static_cast<id_t>(process.pid), &info, WSTOPPED | WEXITED | WNOWAIT) != 0) {
    if (errno != EINTR) return false;
  }
  return info.si_code == CLD_STOPPED;
}

bool isOneDiagnosticLine(std::string_view err, std::string_view program) {
  if (err.size() <= program.size() + 2 || err.substr(0, program.size()) != program) return false;
  if (err.substr(program.size(), 2) != ": ") return false;
  // The first newline must be the last byte, which rules out both a second line and a missing line
  // end.
  return err.find('\n') == err.size() - 1;
}

std::string afterValues(std::size_t n) {
  return " (after " + std::to_string(n) + (n == 1 ? " value)\n" : " values)\n");
}

}  // namespace treetest
