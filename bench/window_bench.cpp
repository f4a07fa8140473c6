// The window's costs: the time to show one frame (aim: under 1 ms), and the
// share of a core the process takes while it waits at a prompt, with the
// cursor blinking and after it stopped (aim: well under 1 %), with and
// without an audio callback running.
//
// Runs on the display in DISPLAY when there is one (e.g. under Xvfb), else
// on SDL's offscreen driver; the label names the driver.

#include <SDL.h>
#include <benchmark/benchmark.h>
#include <time.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

#include "console/screen.h"
#include "devices/sound_out.h"
#include "devices/window.h"

namespace {

using console::WaitFor;

void chooseVideoDriver() {
  if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
  }
}

double processCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// One frame shown after a change: every row and the palette (a full upload),
// or a single text row. The pause between frames lets a frame be due.
void presentFrame(benchmark::State& state, bool whole) {
  chooseVideoDriver();
  std::unique_ptr<devices::SoundOut> sound = devices::silentSpeaker();
  std::unique_ptr<console::Device> window = devices::openWindow(*sound);
  if (!window) {
    state.SkipWithError("no window");
    return;
  }
  state.SetLabel(SDL_GetCurrentVideoDriver());
  console::Screen screen;
  for (std::size_t i = 0; i < screen.pixels.size(); ++i) {
    screen.pixels[i] = static_cast<std::uint8_t>(i % 16);
  }
  int step = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::this_thread::sleep_for(std::chrono::milliseconds(45));  // past any frame interval
    ++step;
    if (whole) {
      screen.palette[0] = static_cast<std::uint8_t>(step % 64);
      ++screen.paletteVersion;
    } else {
      ++screen.rowVersion[static_cast<std::size_t>(step % console::kTextRows)];
    }
    state.ResumeTiming();
    window->wait(screen, 0.0, WaitFor::Poll);
  }
}

void BM_PresentWholeFrame(benchmark::State& state) { presentFrame(state, true); }
void BM_PresentOneTextRow(benchmark::State& state) { presentFrame(state, false); }

// Waiting two seconds for a line: CPU time of the whole process over wall
// time. `settle` seconds pass first: 0 measures the blinking cursor, more than
// its blinking time the steady one.
void idleAtPrompt(benchmark::State& state, bool withAudio, double settle) {
  chooseVideoDriver();
  std::unique_ptr<devices::SoundOut> sound;
  if (withAudio) {
    // The dummy driver runs the audio callback at the device's pace.
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    sound = devices::openSpeaker();
  } else {
    sound = devices::silentSpeaker();
  }
  std::unique_ptr<console::Device> window = devices::openWindow(*sound);
  if (!window) {
    state.SkipWithError("no window");
    return;
  }
  state.SetLabel(std::string(SDL_GetCurrentVideoDriver()) +
                 (withAudio
                      ? std::string(" + audio ") +
                            (SDL_GetCurrentAudioDriver() ? SDL_GetCurrentAudioDriver() : "none")
                      : std::string()));
  console::Screen screen;
  screen.typing = true;
  screen.cursorRow = 25;
  screen.cursorColumn = 3;
  window->wait(screen, window->now() + 0.1, WaitFor::Line);  // first frames out of the way
  double settled = window->now() + settle;
  while (window->now() < settled) window->wait(screen, settled, WaitFor::Line);
  double cpu = 0.0;
  double wall = 0.0;
  for (auto _ : state) {
    double cpu0 = processCpuSeconds();
    double wall0 = window->now();
    double deadline = wall0 + 2.0;
    while (window->now() < deadline) window->wait(screen, deadline, WaitFor::Line);
    cpu += processCpuSeconds() - cpu0;
    wall += window->now() - wall0;
  }
  state.counters["cpu_percent"] = 100.0 * cpu / wall;
}

void BM_IdleAtPromptBlinking(benchmark::State& state) { idleAtPrompt(state, false, 0.0); }
void BM_IdleAtPromptBlinkingWithAudio(benchmark::State& state) { idleAtPrompt(state, true, 0.0); }
void BM_IdleAtPromptSteady(benchmark::State& state) { idleAtPrompt(state, false, 10.5); }
void BM_IdleAtPromptSteadyWithAudio(benchmark::State& state) { idleAtPrompt(state, true, 10.5); }

}  // namespace

BENCHMARK(BM_PresentWholeFrame)->Unit(benchmark::kMicrosecond)->Iterations(100);
BENCHMARK(BM_PresentOneTextRow)->Unit(benchmark::kMicrosecond)->Iterations(100);
BENCHMARK(BM_IdleAtPromptBlinking)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_IdleAtPromptBlinkingWithAudio)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_IdleAtPromptSteady)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_IdleAtPromptSteadyWithAudio)->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK_MAIN();
