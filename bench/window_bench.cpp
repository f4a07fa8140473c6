// The window's cost of showing a change, on each render path, at the
// window's first size (960 x 720 on a 1366 x 768 display): a whole frame (a
// palette change; aim: under 3 ms, since the celebration recolours
// everything on each palette change), one text row, and one blink of the
// cursor (aim: well under a millisecond on the software path, so that a
// blinking cursor costs next to nothing). The figures of the program at rest are desktop_bench's.
//
// Runs on the display in DISPLAY when there is one (e.g. under Xvfb), else
// on SDL's offscreen driver; the label names the driver and the path.

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "console/screen.h"
#include "devices/shared/sdl_speaker.h"
#include "devices/window/window.h"

namespace {

using console::WaitFor;

enum class Change { WholeFrame, OneTextRow, Blink };

// One frame shown after a change, on the path SDL_RENDER_DRIVER names. The
// pause between frames lets a frame be due.
void presentFrame(benchmark::State& state, Change change, const char* renderDriver) {
  if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
  }
  setenv("SDL_RENDER_DRIVER", renderDriver, 1);
  std::unique_ptr<devices::SoundOut> sound = devices::silentSpeaker();
  std::unique_ptr<devices::WindowDevice> window = devices::openWindow(*sound);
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
  window->wait(screen, window->now() + 0.1, WaitFor::Pause);  // the first frame
  devices::Frame first = devices::windowFrame(*window);
  state.SetLabel(std::string(SDL_GetCurrentVideoDriver()) + ", " + renderDriver + ", " +
                 std::to_string(first.width) + "x" + std::to_string(first.height));
  int step = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::this_thread::sleep_for(std::chrono::milliseconds(45));  // past any frame interval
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
    window->wait(screen, 0.0, WaitFor::Poll);
  }
}

void BM_PresentWholeFrameSoftware(benchmark::State& s) {
  presentFrame(s, Change::WholeFrame, "software");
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

}  // namespace

BENCHMARK(BM_PresentWholeFrameSoftware)->Unit(benchmark::kMicrosecond)->Iterations(100);
BENCHMARK(BM_PresentOneTextRowSoftware)->Unit(benchmark::kMicrosecond)->Iterations(100);
BENCHMARK(BM_PresentBlinkSoftware)->Unit(benchmark::kMicrosecond)->Iterations(100);
BENCHMARK(BM_PresentWholeFrameAccelerated)->Unit(benchmark::kMicrosecond)->Iterations(100);
BENCHMARK(BM_PresentOneTextRowAccelerated)->Unit(benchmark::kMicrosecond)->Iterations(100);
BENCHMARK(BM_PresentBlinkAccelerated)->Unit(benchmark::kMicrosecond)->Iterations(100);

BENCHMARK_MAIN();
