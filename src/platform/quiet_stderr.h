// Keeps what libraries print to standard error off the user's terminal for
// as long as it lives.
//
// The libraries below SDL (sound servers, display connections, GL loaders)
// print their own complaints to standard error when a machine has no sound
// card or no display. The program then simply goes on silent, or in the
// terminal, and says so itself where that matters; the complaints would only
// garble the terminal. Standard error points to /dev/null from construction
// to destruction. On Windows SDL's drivers are the system's own, which print
// nothing, and this does nothing.
#pragma once

namespace platform {

class QuietStandardError {
 public:
  QuietStandardError();
  ~QuietStandardError();
  QuietStandardError(const QuietStandardError&) = delete;
  QuietStandardError& operator=(const QuietStandardError&) = delete;

 private:
  int saved_ = -1;
};

}  // namespace platform
