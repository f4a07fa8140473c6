// Keeps what libraries print to standard error off the user's terminal for
// as long as it lives.
#pragma once

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

#include <cstdio>

namespace devices {

#ifdef _WIN32
// On Windows SDL's drivers are the system's own, which print nothing.
class QuietStandardError {
 public:
  QuietStandardError() {}
  ~QuietStandardError() {}
  QuietStandardError(const QuietStandardError&) = delete;
  QuietStandardError& operator=(const QuietStandardError&) = delete;
};
#else

// The libraries below SDL (sound servers, display connections, GL loaders)
// print their own complaints to standard error when a machine has no sound
// card or no display. The program then simply goes on silent, or in the
// terminal, and says so itself where that matters; the complaints would only
// garble the terminal. Standard error points to /dev/null from construction
// to destruction.
class QuietStandardError {
 public:
  QuietStandardError() {
    std::fflush(stderr);
    saved_ = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
    int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved_ >= 0 && null >= 0) dup2(null, STDERR_FILENO);
    if (null >= 0) close(null);
  }
  ~QuietStandardError() {
    std::fflush(stderr);
    if (saved_ >= 0) {
      dup2(saved_, STDERR_FILENO);
      close(saved_);
    }
  }
  QuietStandardError(const QuietStandardError&) = delete;
  QuietStandardError& operator=(const QuietStandardError&) = delete;

 private:
  int saved_ = -1;
};
#endif

}  // namespace devices
