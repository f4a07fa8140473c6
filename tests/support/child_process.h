// The built program run as a child process, with pipes on its standard
// input, output and error: for tests that feed it a script and read what it
// said, and for tests that must act while it runs (kill it, change its
// directory under it, watch its memory).
#pragma once

#include <fcntl.h>
#include <linux/capability.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/pseudo_terminal.h"

namespace testing_support {

// The size of a pseudo-terminal, in cells.
struct TerminalSize {
  int columns = 80;
  int rows = 25;
};

struct ChildOptions {
  std::vector<std::string> arguments = {"--plain"};
  std::string directory = ".";  // the child's working directory
  // Standard error on a pipe of its own (errorOutput()); otherwise it shares
  // standard output's, and its lines are among lines().
  bool separateStandardError = false;
  std::optional<rlim_t> fileSizeLimit;  // RLIMIT_FSIZE in bytes
  // Run without the capabilities that let root ignore permission bits, so
  // that a file's mode stops the program even when the tests run as root.
  bool obeyPermissions = false;
  // Standard output written to this file (made or emptied) in place of the
  // pipe, as a shell's `> FILE` does; or closed, as `>&-` leaves it.
  std::optional<std::string> outputFile;
  bool closeStandardOutput = false;
  // Standard input, output and error all on a new pseudo-terminal of this
  // size, the child's controlling terminal, in place of the pipes: what the
  // program shows is its output, what is sent is typed (terminal()).
  std::optional<TerminalSize> terminal;
  // Changes to the child's environment: a value to set, or nothing to unset.
  std::map<std::string, std::optional<std::string>> environment;
  bool noCoreFile = false;  // a crash leaves no core file
  // Standard input read from this file (or directory, or device) in place of
  // the pipe, as a shell's `< FILE` does.
  std::optional<std::string> inputFile;
};

// Drops, for this process and whatever it executes, the capabilities that
// let root pass permission checks. False when that cannot be done.
inline bool dropPermissionOverride() {
  if (geteuid() != 0) return true;
  const int capabilities[] = {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER};
  // Out of the bounding set first, so that exec does not give them back.
  for (int cap : capabilities) {
    if (prctl(PR_CAPBSET_DROP, cap, 0, 0, 0) != 0) return false;
  }
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2]{};
  if (syscall(SYS_capget, &header, data) != 0) return false;
  for (int cap : capabilities) {
    auto bit = ~(1u << (cap % 32));
    data[cap / 32].effective &= bit;
    data[cap / 32].permitted &= bit;
    data[cap / 32].inheritable &= bit;
  }
  return syscall(SYS_capset, &header, data) == 0;
}

class ChildProcess {
 public:
  ChildProcess(const std::string& binary, const ChildOptions& options) {
    int in[2];
    int out[2];
    int err[2] = {-1, -1};
    if (pipe(in) != 0 || pipe(out) != 0) throw std::runtime_error("pipe failed");
    if (options.separateStandardError && pipe(err) != 0) throw std::runtime_error("pipe failed");
    if (options.terminal) {
      terminal_ =
          std::make_unique<PseudoTerminal>(options.terminal->columns, options.terminal->rows);
      if (!terminal_->opened()) throw std::runtime_error("no pseudo-terminal");
    }
    // Made before the fork: the child may only call what is safe after it.
    std::vector<char*> argv{const_cast<char*>(binary.c_str())};
    for (const std::string& a : options.arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
      if (terminal_) {
        // A session of its own, with the pseudo-terminal as its terminal.
        const int tty = terminal_->terminalSide();
        if (setsid() < 0 || ioctl(tty, TIOCSCTTY, 0) != 0) _exit(126);
        dup2(tty, 0);
        dup2(tty, 1);
        dup2(tty, 2);
      } else {
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(options.separateStandardError ? err[1] : out[1], 2);
      }
      for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) {
        if (fd >= 0) close(fd);
      }
      if (chdir(options.directory.c_str()) != 0) _exit(126);
      if (options.outputFile) {
        const int file = open(options.outputFile->c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (file < 0 || dup2(file, 1) < 0) _exit(126);
        close(file);
      }
      if (options.closeStandardOutput) close(1);
      if (options.inputFile) {
        const int file = open(options.inputFile->c_str(), O_RDONLY);
        if (file < 0 || dup2(file, 0) < 0) _exit(126);
        close(file);
      }
      // The program gets SIGPIPE as a shell gives it, not the parent's
      // ignoring of it below, which exec would hand on.
      signal(SIGPIPE, SIG_DFL);
      if (options.fileSizeLimit) {
        // Past the limit a write fails with EFBIG instead of killing the
        // process, as a full disk makes a write fail.
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit{*options.fileSizeLimit, *options.fileSizeLimit};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
      }
      if (options.obeyPermissions && !dropPermissionOverride()) _exit(126);
      if (options.noCoreFile) {
        rlimit noCore{0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
      }
      for (const auto& [name, value] : options.environment) {
        if (value) {
          setenv(name.c_str(), value->c_str(), 1);
        } else {
          unsetenv(name.c_str());
        }
      }
      execv(binary.c_str(), argv.data());
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    input_ = in[1];
    output_ = out[0];
    if (terminal_) {
      // The terminal stands in for both pipes.
      close(input_);
      close(output_);
      terminal_->closeTerminalSide();
      input_ = dup(terminal_->userSide());
      output_ = dup(terminal_->userSide());
    }
    fcntl(output_, F_SETFL, fcntl(output_, F_GETFL) | O_NONBLOCK);
    if (options.separateStandardError) {
      close(err[1]);
      error_ = err[0];
      fcntl(error_, F_SETFL, fcntl(error_, F_GETFL) | O_NONBLOCK);
    }
    // A child that ends early must not kill the test with SIGPIPE.
    signal(SIGPIPE, SIG_IGN);
  }

  ~ChildProcess() {
    if (input_ >= 0) close(input_);
    if (pid_ > 0 && !status_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (output_ >= 0) close(output_);
    if (error_ >= 0) close(error_);
  }

  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }

  // The pseudo-terminal the child runs on (ChildOptions::terminal).
  PseudoTerminal& terminal() { return *terminal_; }

  // Writes all of `text` to the child's standard input (false if it is
  // gone). What the child writes meanwhile is read, so that a long script
  // never stalls on a child that waits for its output to be taken.
  bool send(std::string_view text) {
    while (!text.empty()) {
      pollfd p[3] = {{input_, POLLOUT, 0}, {output_, POLLIN, 0}, {error_, POLLIN, 0}};
      if (poll(p, error_ >= 0 ? 3 : 2, -1) < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      if ((p[1].revents | p[2].revents) != 0) drain();
      if (p[0].revents == 0) continue;
      ssize_t n = write(input_, text.data(), text.size());
      if (n < 0) {
        if (errno == EINTR || errno == EAGAIN) continue;
        return false;
      }
      text.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }

  // Ends the child's input, as the end of a piped script does.
  void closeInput() {
    if (input_ >= 0) close(input_);
    input_ = -1;
  }

  // Reads output until `done` holds for the complete lines so far, the
  // output ends, or `seconds` pass. Returns whether `done` held.
  bool readUntil(const std::function<bool(const std::vector<std::string>&)>& done, double seconds) {
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                              std::chrono::duration<double>(seconds));
    for (;;) {
      if (done(lines_)) return true;
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0 || ended_) return done(lines_);
      pollfd p[2] = {{output_, POLLIN, 0}, {error_, POLLIN, 0}};
      int ready = poll(p, error_ >= 0 ? 2 : 1, static_cast<int>(left.count()));
      if (ready < 0 && errno != EINTR) return false;
      if (ready > 0) drain();
    }
  }

  // Waits until a line equal to `line` has been shown (counting from the
  // `from`-th line).
  bool waitForLine(std::string_view line, double seconds, std::size_t from = 0) {
    return readUntil(
        [&](const std::vector<std::string>& lines) {
          for (std::size_t i = from; i < lines.size(); ++i) {
            if (lines[i] == line) return true;
          }
          return false;
        },
        seconds);
  }

  // Waits until `text` has been shown (at or after offset `from` of the
  // output).
  bool waitForText(std::string_view text, double seconds, std::size_t from = 0) {
    return readUntil(
        [&](const std::vector<std::string>&) {
          return transcript().find(text, from) != std::string::npos;
        },
        seconds);
  }

  void killNow() { kill(pid_, SIGKILL); }

  // Waits for the child to end (reading the rest of its output) and returns
  // its exit status, or 128 + the signal that ended it.
  int wait(double seconds = 60) {
    readUntil([](const std::vector<std::string>&) { return false; }, seconds);
    if (!status_) {
      int raw = 0;
      if (!ended_) kill(pid_, SIGKILL);  // still running after the time allowed
      waitpid(pid_, &raw, 0);
      raw_ = raw;
      status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    }
    drain();
    if (!partial_.empty()) {
      lines_.push_back(partial_);
      partial_.clear();
    }
    return *status_;
  }

  // The status as waitpid gave it, once wait() has returned: whether the
  // child exited or was killed, and by what.
  int rawStatus() const { return raw_; }

  const std::vector<std::string>& lines() const { return lines_; }

  // All of standard output so far (standard error too unless separate).
  std::string output() const { return transcript(); }
  // All of standard error so far, when it has a pipe of its own.
  const std::string& errorOutput() const { return errors_; }

  std::string transcript() const {
    std::string out;
    for (const auto& l : lines_) out += l + "\n";
    return out + partial_;
  }

  // A field of /proc/PID/status in kB (VmRSS, VmHWM), or -1.
  long statusKilobytes(const std::string& field) const {
    std::ifstream in("/proc/" + std::to_string(pid_) + "/status");
    for (std::string line; std::getline(in, line);) {
      if (line.rfind(field + ":", 0) == 0)
        return std::strtol(line.c_str() + field.size() + 1, nullptr, 10);
    }
    return -1;
  }

 private:
  void drain() {
    char buffer[65536];
    while (error_ >= 0) {
      ssize_t n = read(error_, buffer, sizeof buffer);
      if (n > 0) {
        errors_.append(buffer, static_cast<std::size_t>(n));
      } else if (!(n < 0 && errno == EINTR)) {
        break;
      }
    }
    for (;;) {
      ssize_t n = read(output_, buffer, sizeof buffer);
      if (n > 0) {
        partial_.append(buffer, static_cast<std::size_t>(n));
        std::size_t start = 0;
        for (std::size_t end; (end = partial_.find('\n', start)) != std::string::npos;
             start = end + 1) {
          lines_.push_back(partial_.substr(start, end - start));
        }
        partial_.erase(0, start);
        continue;
      }
      // A pseudo-terminal says EIO where a pipe says its end.
      if (n == 0 || (n < 0 && errno == EIO)) ended_ = true;
      if (n < 0 && errno == EINTR) continue;
      return;
    }
  }

  pid_t pid_ = -1;
  int input_ = -1;
  int output_ = -1;
  int error_ = -1;
  bool ended_ = false;
  std::optional<int> status_;
  int raw_ = 0;
  std::unique_ptr<PseudoTerminal> terminal_;
  std::vector<std::string> lines_;
  std::string partial_;
  std::string errors_;
};

// The program at `binary` with `options` on a pseudo-terminal of `size` as
// its controlling terminal (TERM=xterm-256color unless `options` says
// otherwise), leaving no core file.
inline std::unique_ptr<ChildProcess> startOnTerminal(const std::string& binary,
                                                     ChildOptions options, TerminalSize size = {}) {
  options.terminal = size;
  options.environment.emplace("TERM", "xterm-256color");
  options.noCoreFile = true;
  return std::make_unique<ChildProcess>(binary, options);
}

// What a run said, given all its input, by the time it ended.
struct Finished {
  int status = -1;
  std::string out;
  std::string err;  // empty unless standard error had a pipe of its own
};

// Runs `binary` with `options` on `input`, its standard input closed after
// it, and waits at most `seconds` for it to end.
inline Finished runToEnd(const std::string& binary, const ChildOptions& options,
                         const std::string& input, double seconds) {
  ChildProcess child(binary, options);
  child.send(input);
  child.closeInput();
  Finished run;
  run.status = child.wait(seconds);
  run.out = child.output();
  run.err = child.errorOutput();
  return run;
}

}  // namespace testing_support
