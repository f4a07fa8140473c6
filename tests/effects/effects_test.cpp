/*
 * Checks the thinking animation and the celebration show by running them on a console whose output
 * goes to a recording test device. Each test builds a fresh rig, calls the effect, then reads back
 * screen pixels, palettes, tones or printed rows. Exact results come from scripting the random
 * draws; the other tests rely on the rig's fixed seed, so they repeat too. The sweep column lives
 * in the display object and carries over from call to call, which lets a test count the lines
 * drawn.
 */
#include <gtest/gtest.h>

#include <array>
#include <set>
#include <vector>

#include "console/console.h"
#include "console/random.h"
#include "effects/celebration.h"
#include "effects/thinking.h"
#include "support/test_device.h"

namespace {

using console::Random;
using testing_support::TestDevice;

// The device must stay declared before the console: members are built in declaration order, and
// the console is constructed from the device.
struct EffectsRig {
  TestDevice device;
  console::Console console;
  Random random{2024};
  effects::ThinkingDisplay display;
  explicit EffectsRig(console::ConsoleSettings settings = {}) : console(device, device, settings) {
    console.clearScreen();
    console.setGraphicsScreen();
    console.setColor(6);
    console.setTextWindow(19, 25);
  }
};

TEST(ThinkingAnimation, SweepStartsAtColumnOneAndWrapsAfter639) {
  EffectsRig rig;
  int lines = 0;
  for (int call = 0; call < 27; ++call) {
    // Every call of 25 steps.
    std::vector<double> script = {Random::valueFor(25, 25)};
    // Each line takes two draws, first the attribute and then the tone's number, which is drawn
    // even with sounds off. Leaving out the 0.5 would shift the later attributes.
    for (int i = 0; i < 25; ++i) {
      script.push_back(Random::valueFor(1 + (lines + i) % 15, 15));
      script.push_back(0.5);
    }
    rig.random.script(script);
    effects::animateThinking(rig.console, rig.random, rig.display, effects::SoundMode::Off);
    if (call == 0) {
      EXPECT_EQ(rig.console.screen().pixel(1, 0), 1) << "the first line of a run is at column 1";
      EXPECT_EQ(rig.console.screen().pixel(0, 0), 0);
    }
    lines += 25;
    ASSERT_EQ(rig.display.sweepColumn, lines % 640) << "after " << lines << " lines";
  }
  // Line 641 went over line 1, at column 1, in the attribute it drew with.
  EXPECT_EQ(rig.console.screen().pixel(1, 100), 1 + 640 % 15);
}

TEST(ThinkingAnimation, LinesCoverRowsZeroTo250InAttributesOneTo15) {
  EffectsRig rig;
  for (int call = 0; call < 40; ++call) {
    effects::animateThinking(rig.console, rig.random, rig.display, effects::SoundMode::On);
  }
  const console::Screen& screen = rig.console.screen();
  std::set<int> attributes;
  for (int x = 0; x < 640; ++x) {
    std::uint8_t top = screen.pixel(x, 0);
    // A zero in the top row can stand for an undrawn column because lines use attributes from 1
    // up.
    if (top == 0) continue;  // not reached yet
    attributes.insert(top);
    for (int y = 0; y <= 250; ++y) ASSERT_EQ(screen.pixel(x, y), top) << x << "," << y;
    ASSERT_EQ(screen.pixel(x, 251), 0) << "row 251 belongs to the text window, column " << x;
  }
  EXPECT_FALSE(attributes.count(0));
  EXPECT_EQ(attributes.size(), 15u) << "every attribute 1..15 shows up over 40 calls";
}

TEST(ThinkingAnimation, TonesWithSoundsOnFollowTheOneRandomNumber) {
  EffectsRig rig;
  // Two steps: u = 0.5 (4045 Hz for half a tick), then u = 0.02 (205 Hz,
  // under 1/44 tick: no sound at all).
  rig.random.script({Random::valueFor(2, 25), 0.1, 0.5, 0.1, 0.02});
  // Lengths are rounded to 1/22 tick: 0.5 * 22 gives 11 units, while 0.02 * 22 is 0.44 and rounds
  // to none. Within a line the random tone comes before the click.
  effects::animateThinking(rig.console, rig.random, rig.display, effects::SoundMode::On);
  const auto& tones = rig.device.tones;
  ASSERT_EQ(tones.size(), 3u);
  EXPECT_EQ(tones[0].hz, 4045);
  EXPECT_NEAR(tones[0].ticks(), 11.0 / 22, 1e-9) << "0.5 tick rounded to 1/22-tick units";
  EXPECT_EQ(tones[1].hz, 12000);
  EXPECT_NEAR(tones[1].ticks(), 2.0 / 22, 1e-9);
  EXPECT_EQ(tones[2].hz, 12000) << "the short random tone makes no sound, only the click";
}

// Both rigs start from the same seed, so a draw skipped in one mode would make the later
// attributes and step counts drift apart.
TEST(ThinkingAnimation, SoundsOffOnlyClickButDrawTheSameNumbers) {
  EffectsRig on;
  EffectsRig off;
  for (int call = 0; call < 5; ++call) {
    effects::animateThinking(on.console, on.random, on.display, effects::SoundMode::On);
    effects::animateThinking(off.console, off.random, off.display, effects::SoundMode::Off);
  }
  EXPECT_EQ(on.display.sweepColumn, off.display.sweepColumn);
  EXPECT_EQ(on.console.screen().pixels, off.console.screen().pixels)
      << "the random tone's number is drawn in both modes";
  ASSERT_FALSE(off.device.tones.empty());
  for (const auto& t : off.device.tones) {
    ASSERT_EQ(t.hz, 14000);
    ASSERT_NEAR(t.ticks(), 2.0 / 22, 1e-9);
  }
  // Five calls of at most 25 lines stay below 640, so the sweep has not wrapped and its column
  // equals the number of lines.
  EXPECT_EQ(static_cast<int>(off.device.tones.size()), off.display.sweepColumn)
      << "one click per line";
}

TEST(Celebration, PaletteIsTheDefaultAfterOneAndAfterTwoShows) {
  for (int shows : {1, 2}) {
    EffectsRig rig;
    for (int i = 0; i < shows; ++i) {
      effects::celebrate(rig.console, rig.random, rig.display, effects::SoundMode::Off);
    }
    EXPECT_EQ(rig.console.screen().palette, console::kDefaultPalette) << shows;
    int wowzy = 0;
    for (const auto& row : rig.device.rows) wowzy += row == "WOWZY ZOWZY!";
    EXPECT_EQ(wowzy, shows);
  }
}

TEST(Celebration, CalmKeepsTheBackgroundAndTheAnimationAndSlowsTheText) {
  // The same show with and without --calm: the same tones and rows, so the
  // same length; shown calmly, the palette of the animation area and the
  // background never leaves the default, and the text's colours change at
  // most three times in any second, ending with the default again.
  EffectsRig plain;
  EffectsRig calm(console::ConsoleSettings{.calm = true});
  for (EffectsRig* rig : {&plain, &calm}) {
    rig->console.printLine("THE TEXT OF THE CONVERSATION");
    effects::celebrate(rig->console, rig->random, rig->display, effects::SoundMode::On);
    rig->console.sleepSeconds(1);  // as long as the next prompt may come
  }
  // Has to stop the test on a mismatch, since the loop below indexes both tone lists by the plain
  // rig's size.
  ASSERT_EQ(calm.device.tones.size(), plain.device.tones.size());
  for (std::size_t i = 0; i < plain.device.tones.size(); ++i) {
    EXPECT_EQ(calm.device.tones[i].hz, plain.device.tones[i].hz) << "tone " << i;
    EXPECT_EQ(calm.device.tones[i].end, plain.device.tones[i].end) << "tone " << i;
  }
  EXPECT_EQ(calm.device.rows, plain.device.rows);

  const auto& shown = plain.device.palettesShown;
  EXPECT_GE(shown.size(), 80u) << "without --calm every change shows";
  for (const auto& p : shown) EXPECT_EQ(p.textPalette, p.palette);

  std::vector<double> textChanges;
  std::array<std::uint8_t, 16> text = console::kDefaultPalette;
  for (const auto& p : calm.device.palettesShown) {
    EXPECT_EQ(p.palette, console::kDefaultPalette) << "at " << p.at << " s";
    // Only a difference from the previously shown text palette counts; entries that repeat it add
    // no change.
    if (p.textPalette != text) textChanges.push_back(p.at);
    text = p.textPalette;
  }
  EXPECT_EQ(text, console::kDefaultPalette) << "the text's colours are back";
  EXPECT_EQ(calm.console.screen().textPalette, console::kDefaultPalette);
  EXPECT_GE(textChanges.size(), 8u) << "the show still shows, in its 4.4 seconds";
  // Windows starting at a change are enough, because the busiest second can always be slid forward
  // to begin at one. Both ends are inclusive, so changes exactly one second apart count together.
  for (std::size_t i = 0; i < textChanges.size(); ++i) {
    std::size_t inOneSecond = 0;
    for (double t : textChanges) inOneSecond += t >= textChanges[i] && t <= textChanges[i] + 1.0;
    EXPECT_LE(inOneSecond, 3u) << "in the second from " << textChanges[i] << " s";
  }
}

TEST(Celebration, ShowTonesSoundInBothSoundModes) {
  for (effects::SoundMode mode : {effects::SoundMode::On, effects::SoundMode::Off}) {
    EffectsRig rig;
    effects::celebrate(rig.console, rig.random, rig.display, mode);
    int showTones = 0;
    for (const auto& t : rig.device.tones) {
      // The length test is what separates show tones from random ones; the clicks, at 12000 or
      // 14000 Hz, are already outside the range.
      if (t.hz >= 1000 && t.hz <= 3999 && std::abs(t.ticks() - 1.0) < 1e-9) ++showTones;
    }
    // With sounds on a random thinking tone may also fall in that range, but
    // never lasts exactly one tick.
    EXPECT_EQ(showTones, 80) << "sounds " << (mode == effects::SoundMode::On ? "on" : "off");
  }
}

TEST(Celebration, ChangesNoPixelButItsLinesAndItsLine) {
  EffectsRig rig;
  rig.console.printLine("SOME TEXT");
  // Must be a copy: a reference would follow the show's drawing and compare the screen with
  // itself.
  auto before = rig.console.screen().pixels;
  int column = rig.display.sweepColumn;
  effects::celebrate(rig.console, rig.random, rig.display, effects::SoundMode::Off);
  const auto& after = rig.console.screen().pixels;
  int drawn = rig.display.sweepColumn - column;
  for (int y = 0; y < 252; ++y) {
    for (int x = 0; x < 640; ++x) {
      // The column is stepped before drawing, so the new lines occupy column + 1 to column +
      // drawn. This holds only while the sweep does not wrap during the show.
      bool animated = x > column && x <= column + drawn;
      if (!animated) {
        ASSERT_EQ(after[static_cast<std::size_t>(y * 640 + x)],
                  before[static_cast<std::size_t>(y * 640 + x)])
            << x << "," << y;
      }
    }
  }
}

}  // namespace
