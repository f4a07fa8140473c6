// A pseudo-terminal for the tests that need a real terminal: its terminal
// side is what a program (or a device under test) opens as its terminal, its
// user's side is where what the program shows is read and where keys are
// typed.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>

namespace testing_support {

class PseudoTerminal {
 public:
  // A new pseudo-terminal of `columns` x `rows` cells; opened() says whether
  // it could be made.
  explicit PseudoTerminal(int columns = 80, int rows = 25) {
    user_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (user_ < 0 || grantpt(user_) != 0 || unlockpt(user_) != 0) {
      closeBoth();
      return;
    }
    terminal_ = open(ptsname(user_), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (terminal_ < 0) {
      closeBoth();
      return;
    }
    resize(columns, rows);
  }
  ~PseudoTerminal() { closeBoth(); }
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  bool opened() const { return user_ >= 0; }

  // The terminal's side: a program's standard input and output.
  int terminalSide() const { return terminal_; }
  // The user's side: what the program writes is read here, keys typed here.
  int userSide() const { return user_; }

  // Closes this process's descriptor of the terminal side (once a child
  // holds its own), so that the user's side sees the end when the child's
  // is closed.
  void closeTerminalSide() {
    if (terminal_ >= 0) close(terminal_);
    terminal_ = -1;
  }

  void resize(int columns, int rows) {
    winsize size{};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = static_cast<unsigned short>(rows);
    ioctl(user_, TIOCSWINSZ, &size);
  }

  // Types `bytes`, all of them; false when the terminal is gone.
  bool type(std::string_view bytes) {
    while (!bytes.empty()) {
      ssize_t n = write(user_, bytes.data(), bytes.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }

  // Appends to `out` what waits on the user's side, waiting up to
  // `milliseconds` for the first of it. False once the terminal side is
  // closed everywhere and nothing is left to read.
  bool read(std::string& out, int milliseconds = 0) {
    char chunk[4096];
    for (;;) {
      pollfd p{user_, POLLIN, 0};
      int ready = poll(&p, 1, milliseconds);
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) return true;
      if (!(p.revents & POLLIN)) return (p.revents & POLLHUP) == 0;
      ssize_t n = ::read(user_, chunk, sizeof chunk);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;  // EIO once every terminal side is closed
      out.append(chunk, static_cast<std::size_t>(n));
      milliseconds = 0;
    }
  }

  // What waits on the user's side now.
  std::string drain() {
    std::string text;
    read(text);
    return text;
  }

  // The terminal's modes as the program left them.
  termios modes() const {
    termios now{};
    tcgetattr(user_, &now);
    return now;
  }

 private:
  void closeBoth() {
    closeTerminalSide();
    if (user_ >= 0) close(user_);
    user_ = -1;
  }

  int user_ = -1;
  int terminal_ = -1;
};

}  // namespace testing_support
