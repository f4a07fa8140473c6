// End-to-end: the built program choosing and running its interactive front
// ends, on a pseudo-terminal as a user's terminal would run it, and in the
// window on SDL's offscreen driver.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/rig.h"
#include "support/sgr.h"

namespace {

using Clock = std::chrono::steady_clock;

// Environment changes for a child: a value to set, or nothing to unset.
using Environment = std::map<std::string, std::optional<std::string>>;

// A machine without a display: nothing that could lead SDL to one.
const Environment kNoDisplay = {
    {"DISPLAY", std::nullopt},
    {"WAYLAND_DISPLAY", std::nullopt},
    {"SDL_VIDEODRIVER", std::nullopt},
    {"XDG_RUNTIME_DIR", std::nullopt},
};

void applyEnvironment(const Environment& environment) {
  for (const auto& [name, value] : environment) {
    if (value) {
      setenv(name.c_str(), value->c_str(), 1);
    } else {
      unsetenv(name.c_str());
    }
  }
}

[[noreturn]] void execProgram(const std::vector<std::string>& args) {
  // As a shell starts it: an ignored SIGPIPE (the child-process runner of
  // other tests in this process ignores it) would stay ignored across exec.
  signal(SIGPIPE, SIG_DFL);
  std::string exe = BRINTLE_BINARY_PATH;
  std::vector<std::string> copies = args;
  std::vector<char*> argv{exe.data()};
  for (auto& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);
  execv(exe.c_str(), argv.data());
  _exit(127);
}

// The program on a pseudo-terminal of 80 x 25 as its controlling terminal,
// with standard input, output and error all on it.
class PtyProgram {
 public:
  PtyProgram(const std::vector<std::string>& args, const Environment& environment) {
    winsize size{};
    size.ws_col = 80;
    size.ws_row = 25;
    pid_ = forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ == 0) {
      // No core files from the crash signals.
      rlimit noCore{0, 0};
      setrlimit(RLIMIT_CORE, &noCore);
      setenv("TERM", "xterm-256color", 1);  // unless the environment names another
      applyEnvironment(environment);
      execProgram(args);
    }
    started_ = Clock::now();
  }
  ~PtyProgram() {
    if (pid_ > 0 && !status_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
  }
  PtyProgram(const PtyProgram&) = delete;
  PtyProgram& operator=(const PtyProgram&) = delete;

  bool started() const { return pid_ > 0 && master_ >= 0; }
  pid_t pid() const { return pid_; }

  // Reads until `part` has been written at or after offset `from` of the
  // output (true) or `seconds` pass (false).
  bool waitFor(const std::string& part, double seconds = 20.0, std::size_t from = 0) {
    auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                       std::chrono::duration<double>(seconds));
    while (output_.find(part, from) == std::string::npos) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) return false;
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left.count())) > 0 && !readSome()) return false;
    }
    return true;
  }

  double secondsSinceStart() const {
    return std::chrono::duration<double>(Clock::now() - started_).count();
  }

  void type(const std::string& bytes) {
    ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

  // The terminal's modes as the program left them.
  termios modes() const {
    termios now{};
    tcgetattr(master_, &now);
    return now;
  }

  // Waits for the end and returns the raw wait status; reads what is left.
  int wait(double seconds = 20.0) {
    auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                       std::chrono::duration<double>(seconds));
    while (!status_) {
      int raw = 0;
      pid_t done = waitpid(pid_, &raw, WNOHANG);
      if (done == pid_) {
        status_ = raw;
        break;
      }
      if (Clock::now() >= deadline) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &raw, 0);
        status_ = raw;
        ADD_FAILURE() << "the program did not end in time";
        break;
      }
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, 10) > 0) readSome();
    }
    while (readSome()) {
    }
    return *status_;
  }

  const std::string& output() const { return output_; }

 private:
  bool readSome() {
    char chunk[4096];
    ssize_t n = read(master_, chunk, sizeof chunk);
    if (n <= 0) return false;  // EIO once the program's side is closed
    output_.append(chunk, static_cast<std::size_t>(n));
    return true;
  }

  pid_t pid_ = -1;
  int master_ = -1;
  Clock::time_point started_;
  std::optional<int> status_;
  std::string output_;
};

// Runs the program with its standard error on a pipe and nothing on its
// input; returns the wait status and what it wrote to standard error.
struct PipedRun {
  int status = 0;
  std::string err;
};
PipedRun runPiped(const std::vector<std::string>& args, const Environment& environment) {
  int err[2];
  if (pipe(err) != 0) return {};
  pid_t pid = fork();
  if (pid == 0) {
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(err[1], 2);
    close(err[0]);
    close(err[1]);
    applyEnvironment(environment);
    execProgram(args);
  }
  close(err[1]);
  PipedRun run;
  char chunk[4096];
  for (ssize_t n; (n = read(err[0], chunk, sizeof chunk)) > 0;) {
    run.err.append(chunk, static_cast<std::size_t>(n));
  }
  close(err[0]);
  waitpid(pid, &run.status, 0);
  return run;
}

constexpr char kEnterAlternateScreen[] = "\x1b[?1049h";
constexpr char kFirstQuestion[] = "Would you like instructions (Y/N)? ";

// ============================================================================
// Choosing the front end
// ============================================================================

TEST(FrontEndChoice, WithoutADisplayTheTerminalShowsTheFirstQuestion) {
  testing_support::TempDir dir;
  PtyProgram program({}, kNoDisplay);
  ASSERT_TRUE(program.started());
  ASSERT_TRUE(program.waitFor(kFirstQuestion)) << program.output();
  std::printf("first question on the terminal %.3f s after the start\n",
              program.secondsSinceStart());
  const std::string& out = program.output();
  EXPECT_NE(out.find(kEnterAlternateScreen), std::string::npos) << "the terminal front end";
  EXPECT_EQ(out.find('\x1b'), 0u) << "nothing printed before it:\n"
                                  << out.substr(0, out.find('\x1b'));
  program.type("\x03");
  int status = program.wait();
  EXPECT_TRUE(WIFEXITED(status) ? WEXITSTATUS(status) == 130 : WTERMSIG(status) == SIGINT)
      << "Ctrl+C ends it";
}

TEST(FrontEndChoice, WindowWithoutADisplaySaysSoInOneLine) {
  testing_support::TempDir dir;
  PipedRun run = runPiped({"--window"}, kNoDisplay);
  ASSERT_TRUE(WIFEXITED(run.status));
  EXPECT_EQ(WEXITSTATUS(run.status), 1);
  EXPECT_EQ(run.err, "brintle: no window can be opened here (no display); try --terminal\n");
}

// ============================================================================
// Ending by a signal
// ============================================================================

// The signals whose default action ends the process: each ends the run by
// that same signal, with the terminal put back first.
struct SignalCase {
  int signal;
  const char* name;
};
const SignalCase kEndingSignals[] = {
    {SIGINT, "SIGINT"},   {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"},   {SIGQUIT, "SIGQUIT"},
    {SIGUSR1, "SIGUSR1"}, {SIGUSR2, "SIGUSR2"}, {SIGALRM, "SIGALRM"}, {SIGVTALRM, "SIGVTALRM"},
    {SIGXCPU, "SIGXCPU"}, {SIGPIPE, "SIGPIPE"}, {SIGSEGV, "SIGSEGV"}, {SIGRTMIN, "SIGRTMIN"},
};

// Whether `pid` has a handler for `signal` (the SigCgt mask of its status).
bool catches(pid_t pid, int signal) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("SigCgt:", 0) != 0) continue;
    unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
    return (mask >> (signal - 1)) & 1;
  }
  return false;
}

std::string describe(int status) {
  if (WIFSIGNALED(status)) return std::string("killed by ") + strsignal(WTERMSIG(status));
  if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
  return "status " + std::to_string(status);
}

// Under the address sanitizer its runtime takes the crash signals for its
// own reports; these tests are about the program's own way to end by them.
const std::pair<const std::string, std::optional<std::string>> kProgramTakesCrashSignals = {
    "ASAN_OPTIONS", "handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:handle_abort=0"};

// The terminal front end, whatever display the tests run under.
const Environment kTerminalRun = {
    {"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}, kProgramTakesCrashSignals};

TEST(EndingBySignal, TheTerminalIsPutBackAndTheSignalEndsTheRun) {
  testing_support::TempDir dir;
  for (const SignalCase& c : kEndingSignals) {
    PtyProgram program({"--terminal"}, kTerminalRun);
    ASSERT_TRUE(program.started()) << c.name;
    ASSERT_TRUE(program.waitFor(kFirstQuestion)) << c.name << "\n" << program.output();
    termios raw = program.modes();
    EXPECT_EQ(raw.c_lflag & (ICANON | ECHO), 0u) << c.name << ": raw while it runs";
    kill(program.pid(), c.signal);
    int status = program.wait();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal)
        << c.name << ": " << describe(status);
    termios after = program.modes();
    EXPECT_EQ(after.c_lflag & (ICANON | ECHO), static_cast<tcflag_t>(ICANON | ECHO))
        << c.name << ": line mode and echo back";
    std::string out = program.output();
    std::string tail = out.substr(out.rfind(kFirstQuestion));
    EXPECT_NE(tail.find("\x1b[?25h"), std::string::npos) << c.name << ": cursor shown";
    EXPECT_NE(tail.find("\x1b[?1049l"), std::string::npos) << c.name << ": main screen back";
    EXPECT_NE(tail.find("\x1b[23;0t"), std::string::npos) << c.name << ": the user's title back";
  }
}

TEST(EndingBySignal, TheWindowEndsByTheSignal) {
  testing_support::TempDir dir;
  const Environment offscreen = {
      {"SDL_VIDEODRIVER", "offscreen"},
      {"SDL_AUDIODRIVER", "dummy"},
      {"SDL_RENDER_DRIVER", "software"},
      kProgramTakesCrashSignals,
  };
  for (const SignalCase& c : kEndingSignals) {
    PtyProgram program({"--window"}, offscreen);
    ASSERT_TRUE(program.started()) << c.name;
    // The handlers are in place from the start; the window opens soon after.
    for (int i = 0; i < 500 && !catches(program.pid(), c.signal); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    kill(program.pid(), c.signal);
    int status = program.wait();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal)
        << c.name << ": " << describe(status) << "\n"
        << program.output();
  }
}

// A file size limit makes a write fail ("Disk full") instead of killing the
// program: SIGXFSZ stays ignored.
TEST(EndingBySignal, FileSizeSignalIsIgnored) {
  testing_support::TempDir dir;
  PtyProgram program({"--terminal"}, kTerminalRun);
  ASSERT_TRUE(program.waitFor(kFirstQuestion)) << program.output();
  kill(program.pid(), SIGXFSZ);
  program.type("n\r");
  EXPECT_TRUE(program.waitFor("Thinking sounds:")) << "still running";
  kill(program.pid(), SIGTERM);
  int status = program.wait();
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << describe(status);
}

// ============================================================================
// The Linux console
// ============================================================================

// Every way out puts the console's own palette back and clears the screen,
// since it has no alternate screen; while it runs, the console's palette
// holds the screen's colours, the cells use its 16 SGR colours alone, and
// nothing is sent that it does not know.
TEST(LinuxConsole, PaletteLoadedSixteenColoursUsedAndAllPutBackOnEveryWayOut) {
  testing_support::TempDir dir;
  Environment console = kTerminalRun;
  console["TERM"] = "linux";
  console["COLORTERM"] = "truecolor";  // carried over from a desktop session
  struct Case {
    const char* label;
    const char* keys;  // typed to end it, or nothing: a signal
    int signal;
  };
  const Case cases[] = {
      {"Ctrl+C", "\x03", 0}, {"SIGTERM", nullptr, SIGTERM}, {"SIGHUP", nullptr, SIGHUP}};
  for (const Case& c : cases) {
    PtyProgram program({"--terminal"}, console);
    ASSERT_TRUE(program.started()) << c.label;
    ASSERT_TRUE(program.waitFor(kFirstQuestion)) << c.label << "\n" << program.output();
    // Ctrl+Z: the palette goes back on the way to the shell, and is loaded
    // again on the way back.
    program.type("\x1a");
    ASSERT_TRUE(program.waitFor("\x1b]R\x1b[H\x1b[2J")) << c.label << ": put back when stopped";
    kill(program.pid(), SIGCONT);
    std::size_t back = program.output().rfind("\x1b]R");
    ASSERT_TRUE(program.waitFor(kFirstQuestion, 20.0, back)) << c.label << ": drawn again";
    if (c.keys != nullptr) {
      program.type(c.keys);
    } else {
      kill(program.pid(), c.signal);
    }
    program.wait();
    const std::string out = program.output();

    std::string start = out.substr(0, out.find(kFirstQuestion));
    for (char entry : std::string("0123456789abcdef")) {
      EXPECT_NE(start.find(std::string("\x1b]P") + entry), std::string::npos)
          << c.label << ": entry " << entry << " loaded";
    }
    EXPECT_NE(start.find("\x1b]P3aa5500"), std::string::npos) << c.label << ": brown is entry 3";
    EXPECT_NE(out.find("\x1b]P", back), std::string::npos) << c.label << ": loaded again";
    for (const char* unknown : {"38;5;", "48;5;", "38;2;", "48;2;", "\x1b_", "\x1b[16t"}) {
      EXPECT_EQ(out.find(unknown), std::string::npos) << c.label << ": " << unknown + 1;
    }
    EXPECT_TRUE(testing_support::onlyConsoleColours(testing_support::sgrParameters(out)))
        << c.label;
    std::size_t reset = out.rfind("\x1b]R");
    ASSERT_NE(reset, std::string::npos) << c.label;
    EXPECT_GT(reset, out.rfind("\x1b]P")) << c.label << ": the palette is put back last";
    EXPECT_NE(out.find("\x1b[2J", reset), std::string::npos) << c.label << ": cleared";
  }
}

}  // namespace
