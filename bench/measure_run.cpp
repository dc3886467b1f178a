// measure-run INPUT PROGRAM: runs PROGRAM with INPUT as standard input and
// standard output on /dev/null, waits for it with wait4, and prints one line:
//   <exit status> <wall nanoseconds> <peak resident kilobytes> <CPU nanoseconds>
// (the status is 128 + the signal number when the program was killed; the CPU
// time is user plus system). On a busy machine the wall time also counts the
// time the program waited for a CPU; its CPU time does not.
//
// The peak comes from the child's own ru_maxrss. Linux carries the resident
// peak of the process a child was forked from into the child's figure, so the
// measuring parent must be small: a Python script forking the program itself
// would add its own tens of megabytes to every figure.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

long long nanoseconds(const timeval& time) {
  return static_cast<long long>(time.tv_sec) * 1000000000LL + static_cast<long long>(time.tv_usec) * 1000LL;
}

long long nanosecondsNow() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: measure-run INPUT PROGRAM\n");
    return 2;
  }
  const int input = open(argv[1], O_RDONLY | O_CLOEXEC);
  const int sink = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (input < 0 || sink < 0) {
    std::fprintf(stderr, "measure-run: %s\n", std::strerror(errno));
    return 2;
  }
  const long long start = nanosecondsNow();
  const pid_t child = fork();
  if (child < 0) {
    std::fprintf(stderr, "measure-run: fork: %s\n", std::strerror(errno));
    return 2;
  }
  if (child == 0) {
    if (dup2(input, STDIN_FILENO) < 0 || dup2(sink, STDOUT_FILENO) < 0) _exit(126);
    char* const args[] = {argv[2], nullptr};
    execv(argv[2], args);
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  while (wait4(child, &status, 0, &usage) < 0) {
    if (errno != EINTR) {
      std::fprintf(stderr, "measure-run: wait4: %s\n", std::strerror(errno));
      return 2;
    }
  }
  const long long elapsed = nanosecondsNow() - start;
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  std::printf("%d %lld %ld %lld\n", code, elapsed, usage.ru_maxrss,
              nanoseconds(usage.ru_utime) + nanoseconds(usage.ru_stime));
  return 0;
}
