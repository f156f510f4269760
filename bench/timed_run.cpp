// SPDX-License-Identifier: MIT
// Runs a command and writes its CPU time (user + sys, seconds), wall time
// (seconds), peak resident memory (KiB) and exit status to RESULT_FILE.
//   timed_run RESULT_FILE PROGRAM [ARGS...]
// A process's peak memory includes what it held before exec, so the timing
// has to start from a process this small (linked statically) rather than
// from the Python driver, which would add its own 15 MiB to every figure.
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: timed_run RESULT_FILE PROGRAM [ARGS...]\n");
    return 2;
  }
  timespec start{}, end{};
  clock_gettime(CLOCK_MONOTONIC, &start);
  const pid_t pid = fork();
  if (pid < 0) {
    std::perror("timed_run: fork");
    return 2;
  }
  if (pid == 0) {
    execvp(argv[2], argv + 2);
    std::perror("timed_run: exec");
    _exit(127);
  }
  int status = 0;
  rusage ru{};
  if (wait4(pid, &status, 0, &ru) != pid) {
    std::perror("timed_run: wait4");
    return 2;
  }
  clock_gettime(CLOCK_MONOTONIC, &end);
  const double cpu = double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) + double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
  const double wall = double(end.tv_sec - start.tv_sec) + double(end.tv_nsec - start.tv_nsec) / 1e9;
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  std::FILE* f = std::fopen(argv[1], "w");
  if (!f || std::fprintf(f, "%.6f %.6f %ld %d\n", cpu, wall, ru.ru_maxrss, code) < 0 || std::fclose(f) != 0) {
    std::perror("timed_run: result file");
    return 2;
  }
  return 0;
}
