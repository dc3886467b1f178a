// Runs a built program as a separate process with a given standard input and
// resource limits, and collects what it wrote and how it ended.
#pragma once

#include <sys/resource.h>
#include <string>
#include <string_view>

namespace treetest {

enum class StdoutKind { Capture, DevFull, Closed };

struct ProcessOptions {
  std::string input;
  StdoutKind stdoutKind = StdoutKind::Capture;
  rlim_t stackLimit = 0;         // bytes; 0 leaves the limit alone
  rlim_t addressSpaceLimit = 0;  // bytes; 0 leaves the limit alone
  // Standard input is a pipe that stays open after the input, so a program
  // that reads past its list would wait; it is killed after timeoutSeconds.
  bool holdInputOpen = false;
  int timeoutSeconds = 60;
};

struct ProcessResult {
  std::string out;
  std::string err;
  int status = -1;  // exit status, or -1 when a signal ended the process
  int signal = 0;   // the signal that ended it, or 0
  bool timedOut = false;
};

// The path of a built program, by name.
std::string programPath(const std::string& name);

ProcessResult runProcess(const std::string& path, const ProcessOptions& options);

// Whether `err` is exactly one line, newline-terminated, that starts with
// "PROGRAM: ": the shape of every diagnostic a program writes.
bool isOneDiagnosticLine(std::string_view err, std::string_view program);

}  // namespace treetest
