// Holds the real program's window at a chosen moment, for screenshots that
// compare the render paths pixel for pixel (window_shots.sh takes them).
//
// The whole program runs as in a real run, with a fixed seed and scripted
// answers (no instructions, thinking sounds off, the name SHOTS, then a line
// with a celebration word), in the real window with a silent speaker. At the
// chosen moment the window keeps showing that screen (without a cursor),
// "ready" is printed on standard output, and the program waits to be killed.
// Every moment is picked by what the screen holds, never by time, so that
// two runs stop on the same picture:
//   startup      the start-up animation, its lines halfway across
//   celebration  the celebration show, after its tenth palette change
//
// usage: window_shots startup|celebration   (in a scratch directory: the
// name's statement file is written there)

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <numeric>
#include <optional>
#include <string>
#include <string_view>

#include "chat/chat.h"
#include "console/console.h"
#include "console/random.h"
#include "devices/shared/sdl_speaker.h"
#include "devices/window/window.h"
#include "effects/thinking.h"
#include "engine/context.h"
#include "memory/statement_store.h"

namespace {

using console::InputEvent;
using console::Screen;
using console::WaitFor;

// Whether the screen shows the chosen moment.
using Moment = bool (*)(const Screen&);

bool startupHalfway(const Screen& screen) {
  // Thinking lines are drawn column by column into the upper screen: the
  // moment comes when pixel row 125 has colour in its middle column.
  return screen.pixel(console::kScreenWidth / 2, 125) != 0;
}

bool celebrationTenthChange(const Screen& screen) { return screen.paletteVersion >= 10; }

// The real window, with answers typed by a script and a stop at a moment.
class ScriptedWindow final : public console::Device {
 public:
  ScriptedWindow(console::Device& window, Moment moment) : window_(window), moment_(moment) {
    for (std::string_view line : {"N", "2", "SHOTS", "I LOVE MY GARDEN."}) {
      for (char c : line) {
        InputEvent event;
        event.kind = InputEvent::Kind::Character;
        event.ch = static_cast<std::uint8_t>(c);
        script_.push_back(event);
      }
      InputEvent enter;
      enter.kind = InputEvent::Kind::Enter;
      enter.ch = 13;
      script_.push_back(enter);
    }
  }

  double now() override { return window_.now(); }

  std::optional<InputEvent> wait(const Screen& screen, double deadline, WaitFor what) override {
    if (moment_(screen)) hold(screen);
    // Keys typed at the window are ignored: only the script types.
    if ((what == WaitFor::Line || what == WaitFor::Key) && !script_.empty()) {
      window_.wait(screen, window_.now(), WaitFor::Poll);
      InputEvent next = script_.front();
      script_.pop_front();
      return next;
    }
    window_.wait(screen, deadline, what);
    return std::nullopt;
  }

  void rowFinished(std::string_view text, console::RowEnd end) override {
    window_.rowFinished(text, end);
  }
  void rowReopened() override { window_.rowReopened(); }
  void promptPending(std::string_view partial) override { window_.promptPending(partial); }

 private:
  [[noreturn]] void hold(const Screen& screen) {
    Screen still = screen;
    still.typing = false;
    window_.wait(still, window_.now() + 0.3, WaitFor::Pause);  // shown, twice over
    std::printf("ready\n");
    std::fflush(stdout);
    // Until killed: SDL turns SIGTERM into a quit.
    for (;;) {
      std::optional<InputEvent> event = window_.wait(still, window_.now() + 3600.0, WaitFor::Key);
      if (event && event->kind == InputEvent::Kind::Quit) std::exit(0);
    }
  }

  console::Device& window_;
  Moment moment_;
  std::deque<InputEvent> script_;
};

}  // namespace

int main(int argc, char** argv) {
  Moment moment = nullptr;
  if (argc == 2 && std::strcmp(argv[1], "startup") == 0) moment = startupHalfway;
  if (argc == 2 && std::strcmp(argv[1], "celebration") == 0) moment = celebrationTenthChange;
  if (moment == nullptr) {
    std::fprintf(stderr, "usage: window_shots startup|celebration\n");
    return 2;
  }
  std::unique_ptr<devices::SoundOut> sound = devices::silentSpeaker();
  std::unique_ptr<console::Device> window = devices::openWindow(*sound);
  if (!window) {
    std::fprintf(stderr, "window_shots: no window here\n");
    return 1;
  }
  ScriptedWindow scripted(*window, moment);
  console::Console console(scripted, *sound);
  console::Random random;  // seeded by the start-up
  effects::ThinkingDisplay display;
  memory::StatementStore store;
  engine::ChatContext context;
  engine::Services services{console, random, display, store};
  try {
    chat::runProgram(services, context, 20260101);
  } catch (...) {
  }
  std::fprintf(stderr, "window_shots: the run ended before the moment\n");
  return 1;
}
