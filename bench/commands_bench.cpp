// The program's short runs measured from outside, each beside the system
// tool that does the least the same work could (its floor), run after run
// so that a change in the machine's load falls on both alike:
// - the memory commands on a file of 32700 records: --list, --export and
//   --check against `cat` of the file, --import (of the same 32700
//   statements into a new name) and --repair (of the file with one damaged
//   record) against `cp` of it: wall time from fork to exit, peak memory
//   (ru_maxrss) and page faults (ru_minflt + ru_majflt), medians;
// - --version and --help against `true`;
// - the memory (VmRSS) at the first question of the terminal front end (on
//   a pseudo-terminal) and of plain mode (on a pipe), against `cat` waiting
//   on the same, and whether a window library is mapped there.
// Output goes to /dev/null for the program and its floor alike.
//
// usage: commands_bench [--binary PATH] [--runs N]
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/statement_file.h"

namespace {

double steadySeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double median(std::vector<double> values) {
  if (values.empty()) return 0.0;
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

[[noreturn]] void execute(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  execvp(argv[0], argv.data());
  _exit(127);
}

// One run to its end: wall time, peak memory, page faults, exit status.
struct Run {
  double ms = 0;
  double peakMib = 0;
  double faults = 0;
  int status = -1;
};

// The program runs under run_measured (see there why), which reports.
Run runOnce(const std::string& launcher, const std::vector<std::string>& args,
            const std::string& input) {
  std::string command = launcher + " " + (input.empty() ? std::string("-") : input);
  for (const std::string& a : args) command += " '" + a + "'";
  Run run;
  FILE* out = popen(command.c_str(), "r");
  if (out == nullptr) return run;
  long kib = 0;
  if (std::fscanf(out, "%lf %ld %lf %d", &run.ms, &kib, &run.faults, &run.status) != 4) {
    run.status = -1;
  }
  pclose(out);
  run.peakMib = static_cast<double>(kib) / 1024.0;
  return run;
}

// A program measured run after run: its command, what is done before each
// run (not timed), and what it should end with.
struct Measured {
  std::string label;
  std::vector<std::string> args;
  std::string input;            // standard input's file; empty: /dev/null
  std::function<void()> setUp;  // before each run
  std::vector<double> ms, mib, faults;
  int wrongStatus = 0;
};

void measure(const std::string& launcher, Measured& m, int expected) {
  if (m.setUp) m.setUp();
  const Run run = runOnce(launcher, m.args, m.input);
  if (run.status != expected) ++m.wrongStatus;
  m.ms.push_back(run.ms);
  m.mib.push_back(run.peakMib);
  m.faults.push_back(run.faults);
}

void row(const std::string& label, const std::string& measured, const std::string& floor,
         const std::string& ratio) {
  std::printf("%-34s %-28s %-28s %s\n", label.c_str(), measured.c_str(), floor.c_str(),
              ratio.c_str());
}

std::string format(const char* pattern, double a, double b = 0, double c = 0) {
  char text[160];
  std::snprintf(text, sizeof text, pattern, a, b, c);
  return text;
}

// A program beside its floor: time, peak memory, faults, and the ratios
// against the aims (time within 2x, memory within 3x).
void compare(const Measured& m, const Measured& floor, bool withMemoryAim) {
  const double t = median(m.ms), tf = median(floor.ms);
  const double k = median(m.mib), kf = median(floor.mib);
  const double f = median(m.faults), ff = median(floor.faults);
  row(m.label, format("%.2f ms %.2f MiB %.0f faults", t, k, f),
      format("%.2f ms %.2f MiB %.0f faults", tf, kf, ff),
      format("time %.2fx", t / tf) + (withMemoryAim ? format(", memory %.2fx", k / kf) : ""));
  if (m.wrongStatus > 0) std::printf("   (%d runs ended with another status)\n", m.wrongStatus);
}

// ---------------------------------------------------------------------------
// Memory at the first question

long rssKib(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return -1;
}

// The window libraries a process has mapped, by file name, one each.
std::string windowLibraries(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/maps");
  std::string line;
  std::vector<std::string> found;
  for (const char* name : {"libSDL2", "libX11", "libxcb", "libwayland"}) {
    in.clear();
    in.seekg(0);
    while (std::getline(in, line)) {
      if (line.find(name) != std::string::npos) {
        found.push_back(name);
        break;
      }
    }
  }
  std::string out;
  for (const std::string& f : found) out += (out.empty() ? "" : ",") + f;
  return out.empty() ? "none" : out;
}

// Starts `args` on a pseudo-terminal (or, with `plain`, with standard
// input a pipe kept open and output a pipe) and waits until `text` has
// been written; then its VmRSS and the window libraries it maps.
struct Waiting {
  long kib = -1;
  std::string libraries;
};

Waiting atFirstQuestion(const std::vector<std::string>& args, bool plain, const std::string& text) {
  int master = -1;
  int inWrite = -1;
  pid_t pid = -1;
  if (plain) {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return {};
    pid = fork();
    if (pid == 0) {
      dup2(in[0], STDIN_FILENO);
      dup2(out[1], STDOUT_FILENO);
      dup2(out[1], STDERR_FILENO);
      execute(args);
    }
    close(in[0]);
    close(out[1]);
    inWrite = in[1];
    master = out[0];
  } else {
    winsize size{};
    size.ws_col = 80;
    size.ws_row = 25;
    pid = forkpty(&master, nullptr, nullptr, &size);
    if (pid == 0) {
      setenv("TERM", "xterm-256color", 1);
      unsetenv("DISPLAY");
      unsetenv("WAYLAND_DISPLAY");
      execute(args);
    }
  }
  std::string seen;
  const double deadline = steadySeconds() + 10.0;
  while (steadySeconds() < deadline && (text.empty() || seen.find(text) == std::string::npos)) {
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, text.empty() ? 300 : 100) <= 0) {
      if (text.empty()) break;  // cat: nothing to wait for but its start
      continue;
    }
    char buffer[4096];
    const ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) break;
    seen.append(buffer, static_cast<std::size_t>(n));
  }
  // Settled at its prompt.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  Waiting waiting;
  waiting.kib = rssKib(pid);
  waiting.libraries = windowLibraries(pid);
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  close(master);
  if (inWrite >= 0) close(inWrite);
  return waiting;
}

}  // namespace

int main(int argc, char** argv) {
  std::string binary = BRINTLE_BINARY_PATH;
  const std::string launcher = BRINTLE_LAUNCHER_PATH;
  int runs = 21;
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    if (option == "--binary" && i + 1 < argc) {
      binary = std::filesystem::absolute(argv[++i]).string();
    } else if (option == "--runs" && i + 1 < argc) {
      runs = std::max(1, std::atoi(argv[++i]));
    } else {
      std::fprintf(stderr, "usage: commands_bench [--binary PATH] [--runs N]\n");
      return 2;
    }
  }
  char directory[] = "/tmp/brintle-commands-XXXXXX";
  if (mkdtemp(directory) == nullptr || chdir(directory) != 0) return 1;

  // 32700 statements of 60 characters, each its own, two of them with a
  // character beyond ASCII (the code page's é and ü) as typed ones may be.
  std::vector<std::string> texts;
  for (int i = 1; i <= 32700; ++i) {
    char text[64];
    std::snprintf(text, sizeof text, "MY STATEMENT NUMBER %05d IS ABOUT THE THINGS I THINK OF ", i);
    texts.push_back(std::string(text) + "\x82\x81.");
  }
  testing_support::writeFileBytes("FULL", testing_support::statementFileBytes(texts));
  std::string damaged = testing_support::statementFileBytes(texts);
  damaged[130 * 100] = static_cast<char>(200);  // record 101's length field
  testing_support::writeFileBytes("DAMAGED.fixture", damaged);
  // The import's input: the file's statements as --export gives them.
  {
    std::ofstream out("import.txt", std::ios::binary);
    for (const std::string& t : texts) out << t.substr(0, 57) << "\xC3\xA9\xC3\xBC.\n";
  }
  const auto removeIfThere = [](const char* path) { std::filesystem::remove(path); };

  Measured list{"--list (32700 records)", {binary, "--list", "full"}, "", {}, {}, {}, {}};
  Measured exported{"--export", {binary, "--export", "full"}, "", {}, {}, {}, {}};
  Measured check{"--check", {binary, "--check", "full"}, "", {}, {}, {}, {}};
  Measured cat{"cat of the file", {"cat", "FULL"}, "", {}, {}, {}, {}};
  Measured import{"--import (32700 lines, new name)",
                  {binary, "--import", "new", "import.txt"},
                  "",
                  [&] { removeIfThere("NEW"); },
                  {},
                  {},
                  {}};
  Measured repair{"--repair (record 101 damaged)",
                  {binary, "--repair", "damaged"},
                  "",
                  [&] {
                    removeIfThere("DAMAGED.damaged");
                    std::filesystem::copy_file("DAMAGED.fixture", "DAMAGED",
                                               std::filesystem::copy_options::overwrite_existing);
                  },
                  {},
                  {},
                  {}};
  Measured cp{
      "cp of the file", {"cp", "FULL", "COPY"}, "", [&] { removeIfThere("COPY"); }, {}, {}, {}};
  Measured version{"--version", {binary, "--version"}, "", {}, {}, {}, {}};
  Measured help{"--help", {binary, "--help"}, "", {}, {}, {}, {}};
  Measured truth{"true", {"true"}, "", {}, {}, {}, {}};

  double load[3] = {0, 0, 0};
  getloadavg(load, 3);
  std::printf("%s, %d runs interleaved, load average %.1f on %ld cores\n", binary.c_str(), runs,
              load[0], sysconf(_SC_NPROCESSORS_ONLN));
  for (int run = 0; run < runs; ++run) {
    measure(launcher, cat, 0);
    measure(launcher, list, 0);
    measure(launcher, exported, 0);
    measure(launcher, check, 0);
    measure(launcher, cp, 0);
    measure(launcher, import, 0);
    measure(launcher, repair, 0);
    measure(launcher, truth, 0);
    measure(launcher, version, 0);
    measure(launcher, help, 0);
  }
  row("figure (medians)", "Brintle", "floor", "ratio (aim: time <= 2x, memory <= 3x)");
  compare(list, cat, true);
  compare(exported, cat, true);
  compare(check, cat, true);
  compare(import, cp, true);
  compare(repair, cp, true);
  compare(version, truth, false);
  compare(help, truth, false);

  // Memory at the first question, three runs each, the median.
  std::vector<double> terminal, plainMode, catTerminal, catPipe;
  std::string terminalLibraries, plainLibraries;
  for (int i = 0; i < 3; ++i) {
    Waiting t = atFirstQuestion({binary, "--terminal"}, false, "instructions");
    Waiting p = atFirstQuestion({binary, "--plain"}, true, "instructions");
    terminal.push_back(static_cast<double>(t.kib) / 1024.0);
    plainMode.push_back(static_cast<double>(p.kib) / 1024.0);
    catTerminal.push_back(static_cast<double>(atFirstQuestion({"cat"}, false, "").kib) / 1024.0);
    catPipe.push_back(static_cast<double>(atFirstQuestion({"cat"}, true, "").kib) / 1024.0);
    terminalLibraries = t.libraries;
    plainLibraries = p.libraries;
  }
  row("terminal: VmRSS at first question", format("%.2f MiB", median(terminal)),
      format("cat %.2f MiB", median(catTerminal)),
      format("%.2fx (aim <= 2x)", median(terminal) / median(catTerminal)));
  row("plain: VmRSS at first question", format("%.2f MiB", median(plainMode)),
      format("cat %.2f MiB", median(catPipe)),
      format("%.2fx", median(plainMode) / median(catPipe)));
  row("window libraries mapped there", "terminal: " + terminalLibraries, "plain: " + plainLibraries,
      "aim: none");

  for (const char* leftover :
       {"FULL", "DAMAGED.fixture", "DAMAGED", "DAMAGED.damaged", "NEW", "COPY", "import.txt"}) {
    removeIfThere(leftover);
  }
  chdir("/");
  rmdir(directory);
  return 0;
}
