// Runs one program and prints what it cost: wall time from fork to exit in
// milliseconds, peak memory (ru_maxrss) in KiB, page faults, exit status.
// commands_bench runs every program through it, so that the measured
// program is forked from a process as small as this one: Linux counts the
// memory of the process that was forked (before its exec) in the peak of
// the program it runs, and the benchmark itself holds its fixtures.
// It uses the C library alone. usage: run_measured INPUT PROGRAM [ARG...]
// (INPUT: a file for standard input, "-" for /dev/null; output goes to
// /dev/null).
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  timespec start{};
  clock_gettime(CLOCK_MONOTONIC, &start);
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_RDWR);
    const int in = strcmp(argv[1], "-") == 0 ? null : open(argv[1], O_RDONLY);
    dup2(in, STDIN_FILENO);
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    execvp(argv[2], argv + 2);
    _exit(127);
  }
  int raw = 0;
  rusage usage{};
  if (pid < 0 || wait4(pid, &raw, 0, &usage) != pid) return 1;
  timespec end{};
  clock_gettime(CLOCK_MONOTONIC, &end);
  const double ms = 1000.0 * static_cast<double>(end.tv_sec - start.tv_sec) +
                    static_cast<double>(end.tv_nsec - start.tv_nsec) / 1e6;
  const int status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  printf("%.3f %ld %ld %d\n", ms, usage.ru_maxrss, usage.ru_minflt + usage.ru_majflt, status);
  return 0;
}
