// The program on a desktop, measured from outside as the machine sees it,
// each figure printed beside its aim:
// - launch: from fork to the first MapNotify of a top-level window on the
//   root window that stays mapped (an Xlib watcher), and the maps and unmaps
//   seen on the way;
// - memory at the first question (VmRSS and threads of the process);
// - CPU at rest over a fixed span (utime + stime from /proc/PID/stat): the
//   window at a prompt (the cursor blinks), the window with nothing moving,
//   the terminal at a prompt, plain mode at a prompt;
// - launch against the floor (launch_floor: SDL alone mapping a window of
//   the same size through its software surface), with the dummy sound
//   driver and with SDL's own choice, run after run, and their ratios;
// - the sound device's opening, first and after a rest: it happens in the
//   background, and what it costs is the part of a tone not heard.
//
// The window's figures need an X display (DISPLAY, e.g. Xvfb) and are
// skipped with a line saying so without one. Sound goes to SDL's dummy driver
// unless SDL_AUDIODRIVER names another.
//
// usage: desktop_bench [--binary PATH] [--runs N] [--span SECONDS]

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "console/screen.h"
#include "devices/shared/sdl_speaker.h"
#include "devices/window/window.h"

#if BRINTLE_HAVE_X11
#include <X11/Xlib.h>
#endif

namespace {

// ============================================================================
// Processes
// ============================================================================

double steadySeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void sleepFor(double seconds) {
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

// utime + stime of a process (all its threads), in clock ticks.
long cpuTicks(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::size_t close = text.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  long utime = 0;
  long stime = 0;
  // After the command name: state is field 3, utime 14, stime 15.
  for (int number = 3; number <= 15 && fields >> field; ++number) {
    if (number == 14) utime = std::stol(field);
    if (number == 15) stime = std::stol(field);
  }
  return utime + stime;
}

struct Memory {
  double mib = 0.0;  // VmRSS
  int threads = 0;
};

Memory memoryOf(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  Memory memory;
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("VmRSS:", 0) == 0) memory.mib = std::atof(line.c_str() + 6) / 1024.0;
    if (line.rfind("Threads:", 0) == 0) memory.threads = std::atoi(line.c_str() + 8);
  }
  return memory;
}

// Environment changes for a child: name=value, or name alone to unset.
using Settings = std::vector<std::string>;

void applySettings(const Settings& settings) {
  for (const std::string& s : settings) {
    std::size_t eq = s.find('=');
    if (eq == std::string::npos) {
      unsetenv(s.c_str());
    } else {
      setenv(s.substr(0, eq).c_str(), s.substr(eq + 1).c_str(), 1);
    }
  }
}

[[noreturn]] void execute(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  execv(argv[0], argv.data());
  _exit(127);
}

// Runs `args` in the temporary directory with standard input `in` (kept
// open: the program waits at its prompt) and output to /dev/null.
pid_t spawn(const std::vector<std::string>& args, const Settings& settings, int in) {
  pid_t pid = fork();
  if (pid != 0) return pid;
  applySettings(settings);
  int null = open("/dev/null", O_RDWR);
  dup2(in >= 0 ? in : null, STDIN_FILENO);
  dup2(null, STDOUT_FILENO);
  dup2(null, STDERR_FILENO);
  execute(args);
}

void stop(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  for (int i = 0; i < 100; ++i) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) return;
    sleepFor(0.01);
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

// The program in the terminal front end on a pseudo-terminal of 80 x 25,
// whose output a thread reads and drops.
struct TerminalRun {
  pid_t pid = -1;
  int master = -1;
  std::atomic<bool> done{false};
  std::thread reader;

  void start(const std::vector<std::string>& args, const Settings& settings) {
    winsize size{};
    size.ws_col = 80;
    size.ws_row = 25;
    pid = forkpty(&master, nullptr, nullptr, &size);
    if (pid == 0) {
      applySettings(settings);
      execute(args);
    }
    reader = std::thread([this] {
      char buffer[4096];
      while (!done.load()) {
        pollfd fd{master, POLLIN, 0};
        if (poll(&fd, 1, 100) > 0 && read(master, buffer, sizeof buffer) <= 0) break;
      }
    });
  }
  ~TerminalRun() {
    done.store(true);
    stop(pid);
    if (reader.joinable()) reader.join();
    if (master >= 0) close(master);
  }
};

double median(std::vector<double> values) {
  if (values.empty()) return 0.0;
  std::sort(values.begin(), values.end());
  std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

void figure(const std::string& name, const std::string& measured, const std::string& aim) {
  std::printf("%-58s %-26s %s\n", name.c_str(), measured.c_str(), aim.c_str());
  std::fflush(stdout);
}

std::string format(const char* pattern, double a, double b = 0.0) {
  char text[128];
  std::snprintf(text, sizeof text, pattern, a, b);
  return text;
}

// ============================================================================
// The window with nothing moving (a child of this program)
// ============================================================================

// A window with text and no cursor that waits for a key until it is killed:
// the window as it sleeps on the closing screen or in a pause.
int holdWindow() {
  std::unique_ptr<devices::SoundOut> sound = devices::openSpeaker();
  std::unique_ptr<console::Device> window = devices::openWindow(*sound);
  if (!window) return 1;
  console::Screen screen;
  for (int x = 0; x < console::kScreenWidth; ++x)
    screen.pixels[100 * console::kScreenWidth + x] = 6;
  ++screen.rowVersion[7];
  for (;;) window->wait(screen, window->now() + 3600.0, console::WaitFor::Key);
}

// ============================================================================
// Launch (X only)
// ============================================================================

struct Launch {
  double mapMs = -1.0;  // fork to the map of the window that stays; -1: none
  int width = 0;        // that window's size
  int height = 0;
  int maps = 0;
  int unmaps = 0;
  Memory memory;  // at the first question
};

#if BRINTLE_HAVE_X11
// One run of a program that opens a window: the top-level windows mapped and
// unmapped (or destroyed) on the root window in its first `watch` seconds,
// the first map of a window that stays, and the program's memory at the
// first question (`watch` seconds after the fork, long after it).
Launch launchOnce(Display* display, const std::vector<std::string>& args, const Settings& settings,
                  double watch) {
  Window root = DefaultRootWindow(display);
  XSelectInput(display, root, SubstructureNotifyMask);
  XSync(display, True);  // drops what came before
  Launch launch;
  // Each window mapped, when, and whether it was unmapped again.
  struct Mapped {
    Window window;
    double ms;
    bool unmapped;
  };
  std::vector<Mapped> mapped;
  double forked = steadySeconds();
  pid_t pid = spawn(args, settings, -1);
  int fd = ConnectionNumber(display);
  for (;;) {
    double left = forked + watch - steadySeconds();
    if (left <= 0) break;
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == MapNotify && event.xmap.event == root) {
        ++launch.maps;
        mapped.push_back({event.xmap.window, 1000.0 * (steadySeconds() - forked), false});
      } else if (event.type == UnmapNotify && event.xunmap.event == root) {
        ++launch.unmaps;
        for (Mapped& m : mapped) m.unmapped = m.unmapped || m.window == event.xunmap.window;
      } else if (event.type == DestroyNotify && event.xdestroywindow.event == root) {
        for (Mapped& m : mapped) m.unmapped = m.unmapped || m.window == event.xdestroywindow.window;
      }
    }
    pollfd ready{fd, POLLIN, 0};
    poll(&ready, 1, std::max(1, static_cast<int>(left * 1000.0)));
  }
  for (const Mapped& m : mapped) {
    if (!m.unmapped) {
      launch.mapMs = m.ms;
      XWindowAttributes attributes;
      if (XGetWindowAttributes(display, m.window, &attributes) != 0) {
        launch.width = attributes.width;
        launch.height = attributes.height;
      }
      break;
    }
  }
  launch.memory = memoryOf(pid);
  stop(pid);
  XSelectInput(display, root, NoEventMask);
  XSync(display, True);
  return launch;
}
#endif

void launchFigures(const std::string& binary, const std::string& floor, const Settings& audio,
                   int runs) {
#if BRINTLE_HAVE_X11
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    figure("launch, maps, memory in the window", "skipped: no X display", "");
    return;
  }
  // Launch against the floor, with the dummy sound driver and with SDL's own
  // choice of one (none set), and the GPU path forced; all run after run, so
  // that a change in the machine's load falls on each alike. The floor opens
  // a window of the size the program's window had.
  struct Program {
    const char* label;
    bool isFloor;
    Settings settings;
    std::vector<double> mapMs;
    std::vector<double> mib;
    std::vector<double> threads;
    int maps = 0;
    int unmaps = 0;
    int missing = 0;
  };
  Settings dummy = audio;
  dummy.push_back("SDL_RENDER_DRIVER");
  Settings chosen = {"SDL_AUDIODRIVER", "SDL_RENDER_DRIVER"};
  Settings forced = audio;
  forced.push_back("SDL_RENDER_DRIVER=opengl");
  Program programs[] = {
      {"Brintle, the path chosen here, dummy sound", false, dummy, {}, {}, {}},
      {"the floor, dummy sound", true, dummy, {}, {}, {}},
      {"Brintle, the path chosen here, SDL's choice of sound", false, chosen, {}, {}, {}},
      {"the floor, SDL's choice of sound", true, chosen, {}, {}, {}},
      {"Brintle, the GPU renderer forced (SDL_RENDER_DRIVER=opengl)", false, forced, {}, {}, {}}};
  int width = 0;
  int height = 0;
  for (int run = 0; run < runs; ++run) {
    for (Program& program : programs) {
      std::vector<std::string> args = {binary, "--window"};
      if (program.isFloor) {
        if (width <= 0) continue;  // the program's window not seen yet
        args = {floor, std::to_string(width), std::to_string(height)};
      }
      Launch launch = launchOnce(display, args, program.settings, 1.0);
      if (launch.mapMs < 0) {
        ++program.missing;
        continue;
      }
      if (!program.isFloor && width <= 0) {
        width = launch.width;
        height = launch.height;
      }
      program.mapMs.push_back(launch.mapMs);
      program.mib.push_back(launch.memory.mib);
      program.threads.push_back(launch.memory.threads);
      program.maps += launch.maps;
      program.unmaps += launch.unmaps;
    }
  }
  XCloseDisplay(display);
  std::printf("-- launch, %d runs interleaved, the window %d x %d\n", runs, width, height);
  for (Program& program : programs) {
    std::printf("-- %s\n", program.label);
    if (program.missing > 0) std::printf("   (%d runs showed no window)\n", program.missing);
    double fastest =
        program.mapMs.empty() ? 0.0 : *std::min_element(program.mapMs.begin(), program.mapMs.end());
    double slowest =
        program.mapMs.empty() ? 0.0 : *std::max_element(program.mapMs.begin(), program.mapMs.end());
    figure("launch to the window that stays mapped (median)",
           format("%.1f ms", median(program.mapMs)) + format(" (%.1f..%.1f)", fastest, slowest),
           program.isFloor ? "the floor" : "");
    figure("maps and unmaps seen, all runs together",
           std::to_string(program.maps) + " maps, " + std::to_string(program.unmaps) + " unmaps",
           "one map a run, no unmap");
    if (!program.isFloor) {
      figure("memory at the first question (VmRSS, median)",
             format("%.1f MiB, %.0f threads", median(program.mib), median(program.threads)),
             "< 20 MiB");
    }
  }
  // Each program's median against the floor's with the same sound setting.
  auto ratio = [](const Program& program, const Program& floorRun) {
    double below = median(floorRun.mapMs);
    if (below <= 0) return std::string("no floor");
    return format("%.2fx", median(program.mapMs) / below) +
           format(" (%.1f / %.1f ms)", median(program.mapMs), below);
  };
  figure("launch against the floor, dummy sound", ratio(programs[0], programs[1]), "<= 1.15x");
  figure("launch against the floor, SDL's choice of sound", ratio(programs[2], programs[3]),
         "<= 1.15x");
  figure("launch against the floor, the GPU renderer forced", ratio(programs[4], programs[1]),
         "reported");
#else
  (void)binary;
  (void)floor;
  (void)audio;
  (void)runs;
  figure("launch, maps, memory in the window", "skipped: built without Xlib", "");
#endif
}

// ============================================================================
// CPU at rest
// ============================================================================

void restFigures(const std::string& binary, const std::string& self, const Settings& audio,
                 double span) {
  bool display = std::getenv("DISPLAY") != nullptr && *std::getenv("DISPLAY") != '\0';
  // Every program waits at its first question, side by side: the pipes of
  // plain mode stay open, so that it waits there too.
  int pipeIn[2];
  if (pipe(pipeIn) != 0) return;
  struct Rest {
    std::string label;
    std::string aim;
    pid_t pid = -1;
    long ticks = 0;
  };
  std::vector<Rest> rests;
  if (display) {
    rests.push_back({"CPU in the window at a prompt, the cursor blinking", "< 0.5 %",
                     spawn({binary, "--window"}, audio, -1)});
    rests.push_back({"CPU in the window with nothing moving", "< 0.05 %",
                     spawn({self, "--hold-window"}, audio, -1)});
  }
  TerminalRun terminal;
  Settings terminalSettings = audio;
  terminalSettings.push_back("TERM=xterm-256color");
  terminalSettings.push_back("COLORTERM");
  terminal.start({binary, "--terminal"}, terminalSettings);
  rests.push_back({"CPU in the terminal at a prompt", "< 0.05 %", terminal.pid});
  rests.push_back({"CPU in plain mode at a prompt", "0.00 % (as before)",
                   spawn({binary, "--plain"}, {}, pipeIn[0])});

  // Past the first frames and the sound device's rest after the start.
  sleepFor(devices::kCloseAfterSilence + 1.0);
  for (Rest& rest : rests) rest.ticks = cpuTicks(rest.pid);
  double from = steadySeconds();
  sleepFor(span);
  double took = steadySeconds() - from;
  double tick = 1.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
  std::printf("-- CPU over %.0f s, %.0f s after the start (one clock tick, %.0f ms, is %.3f %%)\n",
              took, devices::kCloseAfterSilence + 1.0, tick * 1000.0, 100.0 * tick / took);
  for (Rest& rest : rests) {
    long used = cpuTicks(rest.pid) - rest.ticks;
    figure(rest.label, format("%.3f %% of a core", 100.0 * used * tick / took), rest.aim);
  }
  if (!display) figure("CPU in the window", "skipped: no X display", "");
  for (Rest& rest : rests) {
    if (rest.pid != terminal.pid) stop(rest.pid);
  }
  close(pipeIn[0]);
  close(pipeIn[1]);
}

// ============================================================================
// Opening the sound device
// ============================================================================

// From asking for the device (a tone handed over one lead ahead, as the
// console does after a pause) until it is open; the sound clock runs on
// meanwhile, so the program never waits for it, and what it costs is the
// part of that tone not heard.
double openingTime(devices::SoundOut& sound) {
  double called = steadySeconds();
  double start = sound.clock() + sound.lead();
  sound.play(1000, start, start + 0.01);
  sound.awaitDevice(5.0);
  return steadySeconds() - called;
}

void openingFigures(int runs) {
  const double rest = 0.25;
  std::vector<double> first;
  std::vector<double> reopened;
  double lead = 0.0;
  for (int run = 0; run < runs; ++run) {
    std::unique_ptr<devices::SoundOut> sound = devices::openSpeaker(rest);
    first.push_back(openingTime(*sound));
    if (!sound->awaitDevice(0.0)) {
      figure("the sound device's opening", "skipped: no sound device opens", "");
      return;
    }
    lead = sound->lead();
    sleepFor(rest + 0.3);  // past the rest: the device closed
    reopened.push_back(openingTime(*sound));
  }
  const char* driver = std::getenv("SDL_AUDIODRIVER");
  std::printf("-- the sound device (%s), %d runs, a lead of %.1f ms\n", driver ? driver : "default",
              runs, 1000.0 * lead);
  figure("first tone handed over to the device open (median)",
         format("%.1f ms", 1000.0 * median(first)), "in the background");
  figure("the same after a rest, device reopened (median)",
         format("%.1f ms", 1000.0 * median(reopened)), "in the background");
  figure("of the first tone after a rest, not heard",
         format("%.1f ms", 1000.0 * std::max(0.0, median(reopened) - lead)), "reported");
}

}  // namespace

int main(int argc, char** argv) {
  // A reader that goes away (| head) must not end the run before its
  // children are stopped.
  signal(SIGPIPE, SIG_IGN);
  std::string binary = BRINTLE_BINARY_PATH;
  std::string floor = BRINTLE_FLOOR_PATH;
  int runs = 10;
  double span = 30.0;
  for (int i = 1; i < argc; ++i) {
    std::string option = argv[i];
    if (option == "--hold-window") return holdWindow();
    if (option == "--binary" && i + 1 < argc) {
      // Absolute: the runs start in a directory of their own.
      binary = std::filesystem::absolute(argv[++i]).string();
    } else if (option == "--runs" && i + 1 < argc) {
      runs = std::max(1, std::atoi(argv[++i]));
    } else if (option == "--span" && i + 1 < argc) {
      span = std::max(1.0, std::atof(argv[++i]));
    } else {
      std::fprintf(stderr, "usage: desktop_bench [--binary PATH] [--runs N] [--span SECONDS]\n");
      return 2;
    }
  }
  // Sound as the figures of the issue were taken: SDL's dummy driver, which
  // runs its audio thread at a real device's pace.
  Settings audio;
  if (std::getenv("SDL_AUDIODRIVER") == nullptr) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
  }
  audio.push_back(std::string("SDL_AUDIODRIVER=") + std::getenv("SDL_AUDIODRIVER"));

  char self[4096];
  ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) return 1;
  self[length] = '\0';

  // The programs run in a directory of their own and leave nothing in it.
  char directory[] = "/tmp/brintle-bench-XXXXXX";
  if (mkdtemp(directory) == nullptr || chdir(directory) != 0) return 1;

  double load[3] = {0, 0, 0};
  getloadavg(load, 3);
  const char* shown = std::getenv("DISPLAY");
  std::printf("%s on DISPLAY=%s, sound %s, load average %.1f on %ld cores\n", binary.c_str(),
              shown ? shown : "(none)", std::getenv("SDL_AUDIODRIVER"), load[0],
              sysconf(_SC_NPROCESSORS_ONLN));
  figure("figure", "measured", "aim");
  launchFigures(binary, floor, audio, runs);
  restFigures(binary, self, audio, span);
  openingFigures(runs);
  rmdir(directory);
  return 0;
}
