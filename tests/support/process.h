// Runs a built program as a separate process with a given standard input and
// resource limits, and collects what it wrote and how it ended.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>
#include <string>
#include <string_view>
#include <vector>

namespace treetest {

enum class StdoutKind { Capture, DevFull, Closed };

// What SIGPIPE does in the program. The test process ignores it, and an
// ignored signal stays ignored across exec, so each run says what it means.
enum class Sigpipe { Ignored, Default };

struct ProcessOptions {
  std::string input;
  std::vector<std::string> arguments;
  StdoutKind stdoutKind = StdoutKind::Capture;
  rlim_t stackLimit = 0;         // bytes; 0 leaves the limit alone
  rlim_t addressSpaceLimit = 0;  // bytes; 0 leaves the limit alone
  // Standard input is a pipe that stays open after the input, so a program
  // that reads past its list would wait; it is killed after timeoutSeconds.
  bool holdInputOpen = false;
  // Descriptors the program gets as they are (a terminal, a pipe, a file the
  // test shares with it), in place of `input` and of capturing its output.
  int stdinFd = -1;
  int stdoutFd = -1;
  Sigpipe sigpipe = Sigpipe::Ignored;
  int timeoutSeconds = 60;
};

struct ProcessResult {
  std::string out;
  std::string err;
  int status = -1;  // exit status, or -1 when a signal ended the process
  int signal = 0;   // the signal that ended it, or 0
  bool timedOut = false;
};

// A program started and not yet waited for.
struct StartedProcess {
  pid_t pid = -1;
  int outFd = -1;        // captured standard output, or -1
  int errFd = -1;        // captured standard error
  int inputWriter = -1;  // the pipe held open under holdInputOpen, or -1
  int timeoutSeconds = 60;
};

// The path of a built program, by name.
std::string programPath(const std::string& name);

ProcessResult runProcess(const std::string& path, const ProcessOptions& options);

// runProcess in two halves, for tests that act on the descriptors while the
// program runs.
StartedProcess startProcess(const std::string& path, const ProcessOptions& options);
ProcessResult finishProcess(StartedProcess& process);

// Whether `err` is exactly one line, newline-terminated, that starts with
// "PROGRAM: ": the shape of every diagnostic a program writes.
bool isOneDiagnosticLine(std::string_view err, std::string_view program);

}  // namespace treetest
