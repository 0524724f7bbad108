// Peak-memory measurement for the memory benchmarks: each measurement runs in a child process of
// its own, so that it starts from the same memory and no peak of an earlier one counts, and the
// child reports its own figures (they exist only there).
//
//   InChild([] {
//     const long before = PeakKilobytes();
//     RunTheClick();
//     std::printf("peak grew by %ld KiB\n", PeakKilobytes() - before);
//   });
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>

namespace pagewick::bench {

// The process's peak resident memory so far, in KiB.
inline long PeakKilobytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// Runs body in a child process and waits for it to end.
inline void InChild(const std::function<void()>& body) {
  std::fflush(stdout);
  const pid_t child = fork();
  if (child == 0) {
    body();
    std::fflush(stdout);
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
}

}  // namespace pagewick::bench
