#include "tests/support/process.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <thread>

namespace treetest {
namespace {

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

std::string readAll(int fd) {
  std::string bytes;
  ::lseek(fd, 0, SEEK_SET);
  char chunk[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    bytes.append(chunk, static_cast<std::size_t>(n));
  }
  return bytes;
}

void limit(int resource, rlim_t bytes) {
  if (bytes == 0) return;
  rlimit value{bytes, bytes};
  if (::setrlimit(resource, &value) != 0) _exit(126);
}

}  // namespace

std::string programPath(const std::string& name) { return std::string(TREE_PROGRAM_DIR) + "/" + name; }

ProcessResult runProcess(const std::string& path, const ProcessOptions& options) {
  // A child that stops reading must not take the test process down with it.
  ::signal(SIGPIPE, SIG_IGN);
  const int outFd = memoryFile("stdout");
  const int errFd = memoryFile("stderr");
  int inFd = -1;
  int pipeFds[2] = {-1, -1};
  if (options.holdInputOpen) {
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    inFd = pipeFds[0];
  } else {
    inFd = memoryFile("stdin");
    writeAll(inFd, options.input);
    ::lseek(inFd, 0, SEEK_SET);
  }
  const int fullFd = options.stdoutKind == StdoutKind::DevFull ? ::open("/dev/full", O_WRONLY | O_CLOEXEC) : -1;

  const pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    ::dup2(inFd, STDIN_FILENO);
    if (options.stdoutKind == StdoutKind::Closed)
      ::close(STDOUT_FILENO);
    else
      ::dup2(options.stdoutKind == StdoutKind::DevFull ? fullFd : outFd, STDOUT_FILENO);
    ::dup2(errFd, STDERR_FILENO);
    limit(RLIMIT_STACK, options.stackLimit);
    limit(RLIMIT_AS, options.addressSpaceLimit);
    char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
    ::execv(path.c_str(), argv);
    _exit(127);
  }

  if (options.holdInputOpen) {
    ::close(pipeFds[0]);
    writeAll(pipeFds[1], options.input);  // then keep the pipe open until the child ends
  } else {
    ::close(inFd);
  }

  ProcessResult result;
  int wstatus = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(options.timeoutSeconds);
  for (;;) {
    const pid_t done = ::waitpid(child, &wstatus, WNOHANG);
    if (done == child) break;
    if (std::chrono::steady_clock::now() > deadline) {
      result.timedOut = true;
      ::kill(child, SIGKILL);
      ::waitpid(child, &wstatus, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  if (options.holdInputOpen) ::close(pipeFds[1]);
  if (fullFd >= 0) ::close(fullFd);

  if (WIFEXITED(wstatus)) result.status = WEXITSTATUS(wstatus);
  if (WIFSIGNALED(wstatus)) result.signal = WTERMSIG(wstatus);
  result.out = readAll(outFd);
  result.err = readAll(errFd);
  ::close(outFd);
  ::close(errFd);
  return result;
}

bool isOneDiagnosticLine(std::string_view err, std::string_view program) {
  if (err.size() <= program.size() + 2 || err.substr(0, program.size()) != program) return false;
  if (err.substr(program.size(), 2) != ": ") return false;
  return err.find('\n') == err.size() - 1;
}

}  // namespace treetest
