// The window's cost of showing a change, on each render path, at the
// window's first size (960 x 720 on a 1366 x 768 display): a whole frame (a
// palette change, as the celebration makes), one text row, and one blink of
// the cursor (aim: well under a millisecond on the software path, so that a
// blinking cursor costs next to nothing). The whole frame on the software
// path is also measured at 3840 x 2160, each beside its floor: one push of a
// surface of the same size to the display (SDL_UpdateWindowSurface of a
// bare window, one push after each frame), as medians, with the ratio (aim:
// 1.5 at most). The figures of the
// program at rest are desktop_bench's.
//
// Runs on the display in DISPLAY when there is one (e.g. under Xvfb with a
// screen of 7680 x 2160, room for two windows of the larger size side by
// side: Xvfb -screen 0 7680x2160x24), else on SDL's offscreen driver; the
// label names the driver, the path and the size.

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "console/screen.h"
#include "devices/shared/sdl_speaker.h"
#include "devices/window/cursor.h"
#include "devices/window/window.h"

namespace {

using console::WaitFor;

enum class Change { WholeFrame, OneTextRow, Blink };

constexpr int kPauseMs = 45;  // between frames: past any frame interval

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// The floor of a whole frame: a bare window of the frame's size whose
// surface is pushed whole to the display, one push after each frame, so
// that both are measured under the same load. It stands beside the
// program's window, which is moved to the left edge, so that neither hides
// any of the other (a hidden part is not drawn): the display must be twice
// as wide as the frame.
class SurfacePush {
 public:
  SurfacePush(int width, int height)
      : window_(SDL_CreateWindow("floor", width, 0, width, height, 0)),
        surface_(window_ != nullptr ? SDL_GetWindowSurface(window_) : nullptr) {}
  ~SurfacePush() {
    if (window_ != nullptr) SDL_DestroyWindow(window_);
  }
  SurfacePush(const SurfacePush&) = delete;
  SurfacePush& operator=(const SurfacePush&) = delete;

  // One push of a surface filled anew, paced as the frames are.
  void measure() {
    if (surface_ == nullptr) return;
    SDL_FillRect(surface_, nullptr, SDL_MapRGB(surface_->format, 0, 0, static_cast<Uint8>(n_++)));
    SDL_PumpEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(kPauseMs));
    auto start = std::chrono::steady_clock::now();
    SDL_UpdateWindowSurface(window_);
    times_.push_back(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  double seconds() const { return median(times_); }

 private:
  SDL_Window* window_;
  SDL_Surface* surface_;
  std::vector<double> times_;
  int n_ = 0;
};

// A window on the path SDL_RENDER_DRIVER names, on the display when there
// is one, else on SDL's offscreen driver; nullptr when none opens.
std::unique_ptr<devices::WindowDevice> openOn(const char* renderDriver, devices::SoundOut& sound) {
  if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
  }
  setenv("SDL_RENDER_DRIVER", renderDriver, 1);
  return devices::openWindow(sound);
}

// One frame shown after a change, on the path SDL_RENDER_DRIVER names, at
// the window's first size or at width x height. The pause between frames
// lets a frame be due.
void presentFrame(benchmark::State& state, Change change, const char* renderDriver, int width = 0,
                  int height = 0) {
  std::unique_ptr<devices::SoundOut> sound = devices::silentSpeaker();
  std::unique_ptr<devices::WindowDevice> window = openOn(renderDriver, *sound);
  if (!window) {
    state.SkipWithError("no window on this path");
    return;
  }

  console::Screen screen;
  for (std::size_t i = 0; i < screen.pixels.size(); ++i) {
    screen.pixels[i] = static_cast<std::uint8_t>(i % 16);
  }
  screen.cursorRow = 25;
  screen.cursorColumn = 3;
  if (width > 0) devices::resizeWindow(*window, width, height);
  window->wait(screen, window->now() + 0.3, WaitFor::Pause);  // the first frame
  devices::Frame first = devices::windowFrame(*window);
  state.SetLabel(std::string(SDL_GetCurrentVideoDriver()) + ", " + renderDriver + ", " +
                 std::to_string(first.width) + "x" + std::to_string(first.height));
  int step = 0;
  std::vector<double> times;
  std::unique_ptr<SurfacePush> floor;
  if (change == Change::WholeFrame && std::string_view(renderDriver) == "software") {
    // The program's window is the first SDL made.
    if (SDL_Window* ours = SDL_GetWindowFromID(1)) SDL_SetWindowPosition(ours, 0, 0);
    floor = std::make_unique<SurfacePush>(first.width, first.height);
  }
  for (auto _ : state) {
    state.PauseTiming();
    if (floor) floor->measure();
    std::this_thread::sleep_for(std::chrono::milliseconds(kPauseMs));
    ++step;
    switch (change) {
      case Change::WholeFrame:
        screen.palette[0] = static_cast<std::uint8_t>(step % 64);
        ++screen.paletteVersion;
        break;
      case Change::OneTextRow:
        ++screen.rowVersion[static_cast<std::size_t>(step % console::kTextRows)];
        break;
      case Change::Blink:
        // A line begins and ends: the cursor turns on and off in its cell.
        screen.typing = !screen.typing;
        break;
    }
    state.ResumeTiming();
    auto start = std::chrono::steady_clock::now();
    window->wait(screen, 0.0, WaitFor::Poll);
    times.push_back(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  if (floor) {
    double frame = median(times);
    double push = floor->seconds();
    state.counters["frame_ms"] = frame * 1e3;
    state.counters["push_floor_ms"] = push * 1e3;
    state.counters["ratio"] = push > 0 ? frame / push : 0;
  }
}

void BM_PresentWholeFrameSoftware(benchmark::State& s) {
  presentFrame(s, Change::WholeFrame, "software", 960, 720);
}
void BM_PresentWholeFrameSoftware4K(benchmark::State& s) {
  presentFrame(s, Change::WholeFrame, "software", 3840, 2160);
}
void BM_PresentOneTextRowSoftware(benchmark::State& s) {
  presentFrame(s, Change::OneTextRow, "software");
}
void BM_PresentBlinkSoftware(benchmark::State& s) { presentFrame(s, Change::Blink, "software"); }
void BM_PresentWholeFrameAccelerated(benchmark::State& s) {
  presentFrame(s, Change::WholeFrame, "opengl");
}
void BM_PresentOneTextRowAccelerated(benchmark::State& s) {
  presentFrame(s, Change::OneTextRow, "opengl");
}
void BM_PresentBlinkAccelerated(benchmark::State& s) { presentFrame(s, Change::Blink, "opengl"); }

// The times the calling thread has gone to sleep and been woken: its
// voluntary context switches.
long wakeUps() {
  std::ifstream status("/proc/thread-self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("voluntary_ctxt_switches:", 0) == 0) return std::stol(line.substr(24));
  }
  return -1;
}

// A window at a prompt, its cursor blinking, for five seconds a round: how
// often it wakes beside its floor, the cursor's own changes (one each half
// period of the blink). Every sleep counts, the wait for the display's reply
// to a frame among them.
void idleAtAPrompt(benchmark::State& state, const char* renderDriver) {
  std::unique_ptr<devices::SoundOut> sound = devices::silentSpeaker();
  std::unique_ptr<devices::WindowDevice> window = openOn(renderDriver, *sound);
  if (!window) {
    state.SkipWithError("no window on this path");
    return;
  }
  console::Screen screen;
  screen.cursorRow = 25;
  screen.cursorColumn = 3;
  screen.typing = true;
  window->wait(screen, window->now() + 0.5, WaitFor::Pause);
  const double seconds = 5.0;
  long wakes = 0;
  for (auto _ : state) {
    long before = wakeUps();
    window->wait(screen, window->now() + seconds, WaitFor::Line);
    wakes += wakeUps() - before;
  }
  const double rounds = static_cast<double>(state.iterations());
  state.counters["wakes_per_s"] = static_cast<double>(wakes) / (seconds * rounds);
  state.counters["floor_per_s"] = 1.0 / devices::window::kBlinkHalfPeriod;
  state.SetLabel(std::string(SDL_GetCurrentVideoDriver()) + ", " + renderDriver);
}

void BM_IdleAtAPromptSoftware(benchmark::State& s) { idleAtAPrompt(s, "software"); }

}  // namespace

BENCHMARK(BM_IdleAtAPromptSoftware)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_PresentWholeFrameSoftware)->Unit(benchmark::kMicrosecond)->Iterations(100);
BENCHMARK(BM_PresentWholeFrameSoftware4K)->Unit(benchmark::kMicrosecond)->Iterations(100);
BENCHMARK(BM_PresentOneTextRowSoftware)->Unit(benchmark::kMicrosecond)->Iterations(100);
BENCHMARK(BM_PresentBlinkSoftware)->Unit(benchmark::kMicrosecond)->Iterations(100);
BENCHMARK(BM_PresentWholeFrameAccelerated)->Unit(benchmark::kMicrosecond)->Iterations(100);
BENCHMARK(BM_PresentOneTextRowAccelerated)->Unit(benchmark::kMicrosecond)->Iterations(100);
BENCHMARK(BM_PresentBlinkAccelerated)->Unit(benchmark::kMicrosecond)->Iterations(100);

BENCHMARK_MAIN();
