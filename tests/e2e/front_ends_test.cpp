// End-to-end: the built program choosing and running its interactive front
// ends, on a pseudo-terminal as a user's terminal would run it, and in the
// window on SDL's offscreen driver.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/child_process.h"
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

// The program on a pseudo-terminal of 80 x 25 as its controlling terminal,
// with standard input, output and error all on it.
std::unique_ptr<testing_support::ChildProcess> onTerminal(const std::vector<std::string>& args,
                                                           const Environment& environment) {
  testing_support::ChildOptions options;
  options.arguments = args;
  options.environment = environment;
  return testing_support::startOnTerminal(BRINTLE_BINARY_PATH, options);
}

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

constexpr char kEnterAlternateScreen[] = "\x1b[?1049h";
constexpr char kFirstQuestion[] = "Would you like instructions (Y/N)? ";

// ============================================================================
// Choosing the front end
// ============================================================================

TEST(FrontEndChoice, WithoutADisplayTheTerminalShowsTheFirstQuestion) {
  testing_support::TempDir dir;
  const Clock::time_point start = Clock::now();
  auto program = onTerminal({}, kNoDisplay);
  ASSERT_TRUE(program->waitForText(kFirstQuestion, 20)) << program->output();
  std::printf("first question on the terminal %.3f s after the start\n", secondsSince(start));
  const std::string out = program->output();
  EXPECT_NE(out.find(kEnterAlternateScreen), std::string::npos) << "the terminal front end";
  EXPECT_EQ(out.find('\x1b'), 0u) << "nothing printed before it:\n"
                                  << out.substr(0, out.find('\x1b'));
  program->send("\x03");
  program->wait(20);
  const int status = program->rawStatus();
  EXPECT_TRUE(WIFEXITED(status) ? WEXITSTATUS(status) == 130 : WTERMSIG(status) == SIGINT)
      << "Ctrl+C ends it";
}

// A new log whose name is a statement file's name (--log SAM), or that of
// the new file a rewrite of it makes (SAM.brintle-new, which a run under the name
// removes as left over), is the log, never the statement file: the name it
// would be the file of is asked again, and the conversation goes on under
// another name.
TEST(FrontEndChoice, TheNameWhoseStatementFileWouldBeTheLogIsAskedAgain) {
  for (const char* logName : {"SAM", "SAM.brintle-new"}) {
    testing_support::TempDir dir;
    auto program =
        onTerminal({"--terminal", "--fast", "--seed", "7", "--log", logName}, kNoDisplay);
    // The screen's words stand apart (the spaces between them are skipped),
    // so each wait is for one word.
    ASSERT_TRUE(program->waitForText(kFirstQuestion, 60)) << program->output();
    program->send("n\r2\r");
    ASSERT_TRUE(program->waitForText("DIGITS?", 60)) << program->output();
    program->send("sam\r");
    ASSERT_TRUE(program->waitForText("USED!", 60)) << logName << "\n" << program->output();
    program->send("bob\r");
    ASSERT_TRUE(program->waitForText("BEGIN", 60)) << program->output();
    program->send("MY DOG IS BROWN.\rBYE.\r");
    ASSERT_TRUE(program->waitForText("Quit", 60)) << program->output();
    program->send("q");
    EXPECT_EQ(program->wait(60), 0) << logName;
    std::ifstream log(logName);
    const std::string logged((std::istreambuf_iterator<char>(log)), {});
    EXPECT_NE(logged.find("PLEASE ENTER YOUR NAME. <8 DIGITS? sam\nTHAT NAME CANNOT BE USED!\n"),
              std::string::npos)
        << logName << ": " << logged;
    EXPECT_NE(logged.find("HELLO BOB"), std::string::npos) << "the log is text: " << logged;
  }
}

TEST(FrontEndChoice, WindowWithoutADisplaySaysSoInOneLine) {
  testing_support::TempDir dir;
  testing_support::ChildOptions options;
  options.arguments = {"--window"};
  options.separateStandardError = true;
  options.environment = kNoDisplay;
  const testing_support::Finished run =
      testing_support::runToEnd(BRINTLE_BINARY_PATH, options, "", 20);
  EXPECT_EQ(run.status, 1);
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
    auto program = onTerminal({"--terminal"}, kTerminalRun);
    ASSERT_TRUE(program->waitForText(kFirstQuestion, 20)) << c.name << "\n" << program->output();
    termios raw = program->terminal().modes();
    EXPECT_EQ(raw.c_lflag & (ICANON | ECHO), 0u) << c.name << ": raw while it runs";
    kill(program->pid(), c.signal);
    program->wait(20);
    const int status = program->rawStatus();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal)
        << c.name << ": " << describe(status);
    termios after = program->terminal().modes();
    EXPECT_EQ(after.c_lflag & (ICANON | ECHO), static_cast<tcflag_t>(ICANON | ECHO))
        << c.name << ": line mode and echo back";
    std::string out = program->output();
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
    auto program = onTerminal({"--window"}, offscreen);
    // The handlers are in place from the start; the window opens soon after.
    for (int i = 0; i < 500 && !catches(program->pid(), c.signal); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    kill(program->pid(), c.signal);
    program->wait(20);
    const int status = program->rawStatus();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal)
        << c.name << ": " << describe(status) << "\n"
        << program->output();
  }
}

// A file size limit makes a write fail ("Disk full") instead of killing the
// program: SIGXFSZ stays ignored.
TEST(EndingBySignal, FileSizeSignalIsIgnored) {
  testing_support::TempDir dir;
  auto program = onTerminal({"--terminal"}, kTerminalRun);
  ASSERT_TRUE(program->waitForText(kFirstQuestion, 20)) << program->output();
  kill(program->pid(), SIGXFSZ);
  program->send("n\r");
  EXPECT_TRUE(program->waitForText("Thinking sounds:", 20)) << "still running";
  kill(program->pid(), SIGTERM);
  program->wait(20);
  const int status = program->rawStatus();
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
    auto program = onTerminal({"--terminal"}, console);
    ASSERT_TRUE(program->waitForText(kFirstQuestion, 20)) << c.label << "\n" << program->output();
    // Ctrl+Z: the palette goes back on the way to the shell, and is loaded
    // again on the way back.
    program->send("\x1a");
    ASSERT_TRUE(program->waitForText("\x1b]R\x1b[H\x1b[2J", 20))
        << c.label << ": put back when stopped";
    kill(program->pid(), SIGCONT);
    std::size_t back = program->output().rfind("\x1b]R");
    ASSERT_TRUE(program->waitForText(kFirstQuestion, 20, back)) << c.label << ": drawn again";
    if (c.keys != nullptr) {
      program->send(c.keys);
    } else {
      kill(program->pid(), c.signal);
    }
    program->wait(20);
    const std::string out = program->output();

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
