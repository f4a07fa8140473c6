// Figures for the console and the thinking animation:
//  - the time to draw one vertical line of 251 pixels;
//  - the wall time of the thirty start-up animations with sounds off,
//    against the sum of their tone lengths on the silent timer.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "console/console.h"
#include "console/random.h"
#include "devices/shared/sdl_speaker.h"
#include "effects/thinking.h"
#include "support/test_device.h"

namespace {

void BM_DrawVerticalLine(benchmark::State& state) {
  testing_support::TestDevice device;
  console::Console console(device, device);
  console.clearScreen();
  console.setGraphicsScreen();
  int x = 0;
  for (auto _ : state) {
    console.drawLine(x, 0, x, 250, 1 + x % 15);
    x = (x + 1) % 640;
    benchmark::DoNotOptimize(console.screen().pixels.data());
  }
}
BENCHMARK(BM_DrawVerticalLine);

// A device with nothing to show that sleeps until each deadline on the
// steady clock, so that only the console and the tones set the pace.
class SleepingDevice : public console::Device {
 public:
  double now() override {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
  std::optional<console::InputEvent> wait(const console::Screen&, double deadline,
                                          console::WaitFor) override {
    double remaining = deadline - now();
    if (remaining > 0) std::this_thread::sleep_for(std::chrono::duration<double>(remaining));
    return std::nullopt;
  }
};

// Records the tones handed to the real silent timer.
class CountingSpeaker : public console::Speaker {
 public:
  explicit CountingSpeaker(console::Speaker& inner) : inner_(inner) {}
  double clock() override { return inner_.clock(); }
  double lead() const override { return inner_.lead(); }
  void play(int hz, double start, double end) override {
    total += end - start;
    inner_.play(hz, start, end);
  }
  void silence() override { inner_.silence(); }
  double total = 0;

 private:
  console::Speaker& inner_;
};

void reportStartUpPace() {
  auto timer = devices::silentSpeaker();
  CountingSpeaker speaker(*timer);
  SleepingDevice device;
  console::Console console(device, speaker);
  console::Random random(42);
  effects::ThinkingDisplay display;
  console.clearScreen();
  console.setGraphicsScreen();
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 30; ++i)
    effects::animateThinking(console, random, display, effects::SoundMode::Off);
  console.waitForSilence();
  double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("thirty start-up animations, sounds off: wall %.4f s, tones %.4f s, ratio %.4f\n",
              wall, speaker.total, wall / speaker.total);
}

}  // namespace

int main(int argc, char** argv) {
  reportStartUpPace();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
