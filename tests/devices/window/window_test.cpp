// The window on SDL2's offscreen video driver: what it shows (read back from
// the renderer) and how it turns SDL events into input events.

#include "devices/window/window.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/random.h"
#include "console/screen.h"
#include "devices/shared/sdl_speaker.h"
#include "devices/window/scaling_rule.h"
#include "devices/window/window_parts.h"
#include "effects/celebration.h"
#include "effects/thinking.h"
#include "support/test_device.h"

namespace {

using console::InputEvent;
using console::Screen;
using console::WaitFor;

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    // SDL's own software renderer: no GL driver loaded, so the frames read
    // back are exact and the sanitizers see only this program's memory.
    setenv("SDL_RENDER_DRIVER", "software", 0);
    setenv("SDL_FRAMEBUFFER_ACCELERATION", "0", 0);
    sound = devices::silentSpeaker();
    window = devices::openWindow(*sound);
    ASSERT_NE(window, nullptr) << SDL_GetError();
  }

  // Lets the window show the screen: a wait long enough for a frame to be due.
  void show() { window->wait(screen, window->now() + 0.05, WaitFor::Pause); }

  // The colour shown for screen pixel (x, y), taken from the middle of the
  // block of output pixels it covers.
  static std::uint32_t shownAt(const devices::Frame& frame, int x, int y) {
    int fx = static_cast<int>((x + 0.5) * frame.width / console::kScreenWidth);
    int fy = static_cast<int>((y + 0.5) * frame.height / console::kScreenHeight);
    return frame.at(fx, fy);
  }

  // Fills a rectangle with an attribute and marks its text rows changed.
  void paint(int x0, int y0, int x1, int y1, std::uint8_t attribute) {
    for (int y = y0; y <= y1; ++y) {
      for (int x = x0; x <= x1; ++x) {
        screen.pixels[static_cast<std::size_t>(y * console::kScreenWidth + x)] = attribute;
      }
    }
    for (int row = y0 / console::kCellHeight; row <= y1 / console::kCellHeight; ++row) {
      ++screen.rowVersion[static_cast<std::size_t>(row)];
    }
  }

  // Hands one event to the window and collects what its waits give back.
  std::vector<InputEvent> deliver(SDL_Event event) {
    EXPECT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
    std::vector<InputEvent> events;
    while (std::optional<InputEvent> e = window->wait(screen, 0.0, WaitFor::Poll)) {
      events.push_back(*e);
      if (e->kind == InputEvent::Kind::Quit) break;
    }
    return events;
  }

  Screen screen;
  std::unique_ptr<devices::SoundOut> sound;
  std::unique_ptr<devices::WindowDevice> window;
};

constexpr std::uint32_t kBlack = 0x000000;
constexpr std::uint32_t kRed = 0xAA0000;
constexpr std::uint32_t kGreen = 0x00AA00;
constexpr std::uint32_t kYellow = 0xFFFF55;
constexpr std::uint32_t kLightGrey = 0xAAAAAA;

TEST_F(WindowTest, ShowsPixelsThroughThePaletteAt4To3) {
  paint(100, 140, 199, 209, 4);  // red block over text rows 11..15
  paint(0, 349, 639, 349, 14);   // the last pixel row in yellow
  show();
  devices::Frame frame = devices::windowFrame(*window);
  ASSERT_GT(frame.width, 0);
  EXPECT_EQ(frame.width * 3, frame.height * 4) << "the picture is 4:3";
  EXPECT_EQ(shownAt(frame, 10, 10), kBlack) << "background";
  EXPECT_EQ(shownAt(frame, 150, 175), kRed) << "inside the block";
  EXPECT_EQ(shownAt(frame, 99, 175), kBlack) << "just left of the block";
  EXPECT_EQ(shownAt(frame, 320, 349), kYellow) << "the last pixel row";
  EXPECT_EQ(frame.at(frame.width / 2, frame.height - 1), kYellow) << "reaches the bottom";
}

TEST_F(WindowTest, PaletteChangeRecoloursEverythingAndLaterRowsAppear) {
  paint(100, 140, 199, 209, 4);
  show();

  // Background turns red, the block stays red; nothing else was uploaded.
  screen.palette[0] = 4;
  ++screen.paletteVersion;
  show();
  devices::Frame frame = devices::windowFrame(*window);
  EXPECT_EQ(shownAt(frame, 10, 10), kRed) << "background after palette[0] = 4";
  EXPECT_EQ(shownAt(frame, 600, 340), kRed) << "bottom corner after palette[0] = 4";
  EXPECT_EQ(shownAt(frame, 150, 175), kRed) << "the block";

  // A band changed after the palette shows with the new palette.
  screen.palette = console::kDefaultPalette;
  ++screen.paletteVersion;
  paint(300, 280, 339, 300, 2);
  show();
  frame = devices::windowFrame(*window);
  EXPECT_EQ(shownAt(frame, 10, 10), kBlack) << "default palette again";
  EXPECT_EQ(shownAt(frame, 320, 290), kGreen) << "block painted later";
  EXPECT_EQ(shownAt(frame, 150, 175), kRed) << "earlier block kept";
}

TEST_F(WindowTest, ChangesMadeBetweenRapidWaitsEndUpShown) {
  show();
  // Many short polls, as during an animation; then one longer wait.
  for (int step = 0; step < 20; ++step) {
    paint(step * 8, 0, step * 8 + 7, 250, static_cast<std::uint8_t>(1 + step % 15));
    window->wait(screen, 0.0, WaitFor::Poll);
  }
  window->wait(screen, window->now() + 0.1, WaitFor::Tone);
  devices::Frame frame = devices::windowFrame(*window);
  for (int step = 0; step < 20; ++step) {
    console::Rgb rgb = console::rgbOfColourCode(screen.palette[1 + step % 15]);
    std::uint32_t want = (std::uint32_t{rgb.r} << 16) | (std::uint32_t{rgb.g} << 8) | rgb.b;
    EXPECT_EQ(shownAt(frame, step * 8 + 4, 125), want) << "line " << step;
  }
}

TEST_F(WindowTest, CursorBlinksInTheTypingCell) {
  screen.typing = true;
  screen.cursorRow = 5;
  screen.cursorColumn = 3;
  ++screen.cursorVersion;
  const double moved = window->now();
  show();
  // The underline covers cell pixel rows 11 and 12; row 5 starts at y = 56.
  devices::Frame frame = devices::windowFrame(*window);
  // On for the first half period of the blink (8/60 s) after the move; a
  // test thread held up longer than that on a loaded machine cannot tell.
  if (window->now() - moved < 8.0 / 60.0) {
    EXPECT_EQ(shownAt(frame, 20, 56 + 11), kLightGrey) << "cursor on, just after the move";
  }
  EXPECT_EQ(shownAt(frame, 20, 56 + 5), kBlack) << "above the underline";
  EXPECT_EQ(shownAt(frame, 28, 56 + 11), kBlack) << "next cell";

  // The cursor goes off and on again: within a second, several blinks, on
  // an idle machine; the time allowed is generous so that a loaded one,
  // whose waits come back late, still sees both.
  bool seenOff = false;
  bool seenOnAgain = false;
  double giveUp = window->now() + 8.0;
  while (window->now() < giveUp && !seenOnAgain) {
    window->wait(screen, window->now() + 0.02, WaitFor::Line);
    bool on = shownAt(devices::windowFrame(*window), 20, 56 + 11) == kLightGrey;
    seenOff = seenOff || !on;
    seenOnAgain = seenOff && on;
  }
  EXPECT_TRUE(seenOff) << "cursor went off";
  EXPECT_TRUE(seenOnAgain) << "cursor came on again";

  screen.typing = false;
  show();
  window->wait(screen, window->now() + 0.2, WaitFor::Pause);
  frame = devices::windowFrame(*window);
  EXPECT_EQ(shownAt(frame, 20, 56 + 11), kBlack) << "no cursor when not typing";
}

SDL_Event textEvent(const char* utf8) {
  SDL_Event event{};
  event.type = SDL_TEXTINPUT;
  std::snprintf(event.text.text, sizeof event.text.text, "%s", utf8);
  return event;
}

SDL_Event keyEvent(SDL_Keycode key, Uint16 mod = KMOD_NONE) {
  SDL_Event event{};
  event.type = SDL_KEYDOWN;
  event.key.state = SDL_PRESSED;
  event.key.keysym.sym = key;
  event.key.keysym.scancode = SDL_GetScancodeFromKey(key);
  event.key.keysym.mod = mod;
  return event;
}

InputEvent character(std::uint8_t ch) {
  InputEvent e;
  e.ch = ch;
  return e;
}
InputEvent ofKind(InputEvent::Kind kind, std::uint8_t code = 0, int status = 0) {
  InputEvent e;
  e.kind = kind;
  e.code = code;
  e.exitStatus = status;
  return e;
}

TEST_F(WindowTest, TranslatesSdlEventsIntoInputEvents) {
  using Kind = InputEvent::Kind;
  SDL_Event close{};
  close.type = SDL_WINDOWEVENT;
  close.window.event = SDL_WINDOWEVENT_CLOSE;
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  struct Case {
    const char* label;
    SDL_Event event;
    std::vector<InputEvent> want;
  };
  const Case cases[] = {
      {"ascii letter", textEvent("q"), {character('q')}},
      {"two code points in one event", textEvent("a\xC3\xA9"), {character('a'), character(0x82)}},
      {"pound sign", textEvent("\xC2\xA3"), {character(0x9C)}},
      {"euro sign has no byte", textEvent("\xE2\x82\xAC"), {ofKind(Kind::Refused)}},
      {"return", keyEvent(SDLK_RETURN), {ofKind(Kind::Enter)}},
      {"keypad enter", keyEvent(SDLK_KP_ENTER), {ofKind(Kind::Enter)}},
      {"backspace", keyEvent(SDLK_BACKSPACE), {ofKind(Kind::Backspace)}},
      {"up arrow", keyEvent(SDLK_UP), {ofKind(Kind::Key, 0x48)}},
      {"F1", keyEvent(SDLK_F1), {ofKind(Kind::Key, 0x3B)}},
      {"escape", keyEvent(SDLK_ESCAPE), {ofKind(Kind::Key, 0x01)}},
      {"keypad 8 without num lock", keyEvent(SDLK_KP_8), {ofKind(Kind::Key, 0x48)}},
      {"keypad 8 with num lock types as text", keyEvent(SDLK_KP_8, KMOD_NUM), {}},
      {"a letter key itself (its text comes apart)", keyEvent(SDLK_a), {}},
      {"shift alone", keyEvent(SDLK_LSHIFT, KMOD_LSHIFT), {}},
      {"alt+enter is full screen, not Enter", keyEvent(SDLK_RETURN, KMOD_LALT), {}},
      {"ctrl+c breaks", keyEvent(SDLK_c, KMOD_LCTRL), {ofKind(Kind::Quit, 0, 130)}},
      {"window closed", close, {ofKind(Kind::Quit, 0, 0)}},
      {"quit", quit, {ofKind(Kind::Quit, 0, 0)}},
  };
  for (const Case& c : cases) {
    // A fresh window for every case: a quit stays a quit.
    window.reset();
    window = devices::openWindow(*sound);
    ASSERT_NE(window, nullptr) << c.label;
    while (window->wait(screen, 0.0, WaitFor::Poll)) {
    }
    std::vector<InputEvent> got = deliver(c.event);
    ASSERT_EQ(got.size(), c.want.size()) << c.label;
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].kind, c.want[i].kind) << c.label << " #" << i;
      if (c.want[i].kind == Kind::Character) {
        EXPECT_EQ(got[i].ch, c.want[i].ch) << c.label;
      } else if (c.want[i].kind == Kind::Key) {
        EXPECT_EQ(got[i].code, c.want[i].code) << c.label;
      } else if (c.want[i].kind == Kind::Quit) {
        EXPECT_EQ(got[i].exitStatus, c.want[i].exitStatus) << c.label;
      }
    }
  }
}

// The one SDL window open (the test's), found by its id.
std::string openWindowTitle() {
  for (Uint32 id = 1; id < 10000; ++id) {
    if (SDL_Window* window = SDL_GetWindowFromID(id)) return SDL_GetWindowTitle(window);
  }
  return "(no window)";
}

TEST_F(WindowTest, F8TogglesMuteShowsItInTheTitleAndGivesNoKey) {
  EXPECT_FALSE(sound->muted());
  EXPECT_EQ(openWindowTitle(), "Brintle");
  EXPECT_TRUE(deliver(keyEvent(SDLK_F8)).empty());
  EXPECT_TRUE(sound->muted());
  EXPECT_EQ(openWindowTitle(), "Brintle (muted)");
  EXPECT_TRUE(deliver(keyEvent(SDLK_F8)).empty());
  EXPECT_FALSE(sound->muted());
  EXPECT_EQ(openWindowTitle(), "Brintle");
}

TEST_F(WindowTest, SoundWakeEndsAWaitEarlyWithoutAnEvent) {
  SDL_Event wake{};
  wake.type = SDL_USEREVENT;
  wake.user.code = devices::kSoundWakeCode;
  ASSERT_EQ(SDL_PushEvent(&wake), 1);
  double deadline = window->now() + 30.0;
  EXPECT_EQ(window->wait(screen, deadline, WaitFor::Tone), std::nullopt);
  EXPECT_LT(window->now(), deadline) << "returned before its deadline";
}

// Screens the program really shows: thinking lines over the whole upper
// screen and text below them; then the celebration's last picture.
std::vector<Screen> programScreens() {
  testing_support::TestDevice device;
  console::Console console(device, device);
  console::Random random(2024);
  effects::ThinkingDisplay display;
  console.clearScreen();
  console.setGraphicsScreen();
  console.setColor(6);
  console.setTextWindow(19, 25);
  console.printLine("Would you like instructions (Y/N)? N");
  for (int i = 0; i < 6; ++i)
    effects::animateThinking(console, random, display, effects::SoundMode::Off);
  std::vector<Screen> screens{console.screen()};
  effects::celebrate(console, random, display, effects::SoundMode::Off);
  screens.push_back(console.screen());
  return screens;
}

// A window on one render path, forced by SDL_RENDER_DRIVER, on the
// offscreen driver; nullptr when that path cannot open here.
std::unique_ptr<devices::WindowDevice> windowOn(const char* renderDriver,
                                                devices::SoundOut& sound) {
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  setenv("SDL_RENDER_DRIVER", renderDriver, 1);
  std::unique_ptr<devices::WindowDevice> window = devices::openWindow(sound);
  setenv("SDL_RENDER_DRIVER", "software", 1);
  return window;
}

// Both paths against the picture the rule gives, at the window's first size
// here and smaller ones (the offscreen driver's GL surface keeps its first
// size), letterboxed at the sides and at the top: the software path exactly,
// the GPU's filtering to within 2 in each channel.
TEST(WindowPaths, BothRenderPathsShowThePictureOfTheScalingRuleAtEverySize) {
#if defined(__SANITIZE_ADDRESS__)
  // The GL driver keeps allocations past its unloading, which the leak
  // checker reports against this program.
  GTEST_SKIP() << "the GPU path loads a GL driver that the leak checker cannot follow";
#endif
  std::unique_ptr<devices::SoundOut> sound = devices::silentSpeaker();
  std::unique_ptr<devices::WindowDevice> software = windowOn("software", *sound);
  ASSERT_NE(software, nullptr) << SDL_GetError();
  std::unique_ptr<devices::WindowDevice> accelerated = windowOn("opengl", *sound);
  if (accelerated == nullptr) GTEST_SKIP() << "no GL renderer here: " << SDL_GetError();

  const int sizes[][2] = {{960, 720}, {640, 480}, {640, 400}, {500, 480}, {333, 250}};
  std::vector<Screen> screens = programScreens();
  for (const auto& size : sizes) {
    for (std::size_t s = 0; s < screens.size(); ++s) {
      std::string label =
          std::to_string(size[0]) + "x" + std::to_string(size[1]) + " screen " + std::to_string(s);
      std::vector<std::uint32_t> want =
          testing_support::rulePictureOf(screens[s], size[0], size[1]);
      struct Path {
        const char* name;
        devices::WindowDevice* window;
        int tolerance;
      } paths[] = {{"software", software.get(), 0}, {"GPU", accelerated.get(), 2}};
      for (const Path& path : paths) {
        devices::resizeWindow(*path.window, size[0], size[1]);
        path.window->wait(screens[s], path.window->now() + 0.05, WaitFor::Pause);
        devices::Frame frame = devices::windowFrame(*path.window);
        ASSERT_EQ(frame.width, size[0]) << label << " " << path.name;
        ASSERT_EQ(frame.height, size[1]) << label << " " << path.name;
        testing_support::Difference d = testing_support::differenceOf(frame.rgb, want);
        EXPECT_LE(d.largest, path.tolerance)
            << label << " " << path.name << ": " << d.pixels << " pixels differ";
      }
    }
  }
}

TEST(WindowOpen, FailsWithoutAVideoDriver) {
  setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
  std::unique_ptr<devices::SoundOut> sound = devices::silentSpeaker();
  EXPECT_EQ(devices::openWindow(*sound), nullptr);
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
}

}  // namespace
