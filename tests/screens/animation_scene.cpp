// The start-up animation, the same on every run: the conversation screen,
// the four start-up messages and their thirty animations with a fixed seed
// and the sounds off, drawn by a real front end. Then the scene stays until
// a key or a signal, so that a screenshot can be taken of it.
//
//   animation_scene --window READY PPM
//   animation_scene --terminal READY PPM      (the terminal is asked)
//   animation_scene --terminal-graphics=MODE READY PPM
//
// Once everything is drawn it writes the screen as the console holds it
// (the 640 x 350 pixels in the palette's colours) to the PPM file, then
// creates the READY file. Used by screenshots.sh.
#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "chat/chat.h"
#include "console/console.h"
#include "console/random.h"
#include "devices/shared/sdl_speaker.h"
#include "devices/terminal/terminal.h"
#include "devices/window/window.h"
#include "effects/thinking.h"

namespace {

constexpr std::uint64_t kSeed = 19;

constexpr const char* kMessages[] = {
    "Initializing Brintle AI - Mode: TALK/THINK:",
    "Initializing cognitive feedback nodes.",
    "Activating pattern recognition linked lists.",
    "Failsafe test passed! Ready to recieve input.",
};

void writePicture(const console::Screen& screen, const std::string& path) {
  std::ofstream out(path, std::ios::binary);
  out << "P6\n" << console::kScreenWidth << ' ' << console::kScreenHeight << "\n255\n";
  for (std::uint8_t attribute : screen.pixels) {
    console::Rgb rgb = console::rgbOfColourCode(screen.palette[attribute & 15]);
    out.put(static_cast<char>(rgb.r)).put(static_cast<char>(rgb.g)).put(static_cast<char>(rgb.b));
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fputs("usage: animation_scene --window|--terminal|--terminal-graphics=MODE READY PPM\n",
               stderr);
    return 2;
  }
  std::string_view mode = argv[1];
  std::unique_ptr<devices::SoundOut> sound = devices::silentSpeaker();
  std::unique_ptr<console::Device> device;
  constexpr std::string_view kGraphics = "--terminal-graphics=";
  if (mode == "--window") {
    device = devices::openWindow(*sound);
  } else if (mode == "--terminal") {
    device = devices::openTerminal(*sound);
  } else if (mode.starts_with(kGraphics)) {
    auto graphics = devices::terminal::graphicsNamed(mode.substr(kGraphics.size()));
    if (!graphics) return 2;
    device = devices::openTerminal(*sound, graphics);
  }
  if (!device) {
    std::fputs("animation_scene: no front end\n", stderr);
    return 1;
  }
  try {
    console::Console console(*device, *sound);
    console::Random random(kSeed);
    effects::ThinkingDisplay display;
    chat::setUpConversationScreen(console);
    for (int m = 0; m < 4; ++m) {
      console.printLine(kMessages[m]);
      for (int i = 0; m < 3 && i < 10; ++i) {
        effects::animateThinking(console, random, display, effects::SoundMode::Off);
      }
    }
    // Long enough for every frame to be out before the screenshot.
    console.sleepSeconds(1);
    writePicture(console.screen(), argv[3]);
    std::ofstream(argv[2]) << "ready\n";
    console.sleepSeconds(60);
  } catch (const console::QuitRequested&) {
  }
  return 0;
}
