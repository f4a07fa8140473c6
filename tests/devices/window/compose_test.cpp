// The composing of the screen's pixels, and the composed screen scaled as
// a whole and area by area.

#include "devices/window/compose.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/screen.h"
#include "devices/window/geometry.h"
#include "devices/window/scaler.h"
#include "devices/window/scaling_rule.h"

namespace {

using devices::window::Colours;
using devices::window::CursorLook;
using devices::window::Rect;
using devices::window::Scaler;
using testing_support::kRuleSizes;
using testing_support::rulePicture;
using testing_support::sizeLabel;

// A screen with a pattern of every attribute.
console::Screen patternScreen() {
  console::Screen screen;
  for (int y = 0; y < console::kScreenHeight; ++y) {
    for (int x = 0; x < console::kScreenWidth; ++x) {
      screen.pixels[static_cast<std::size_t>(y * console::kScreenWidth + x)] =
          static_cast<std::uint8_t>((x / 3 + y / 2) % 16);
    }
  }
  return screen;
}

// Colours with every channel in use, so that a blend shows in each.
Colours testColours() {
  Colours colours;
  for (std::size_t i = 0; i < colours.attribute.size(); ++i) {
    auto n = static_cast<std::uint32_t>(i);
    colours.attribute[i] = 0xFF000000u | (n * 17) << 16 | (255 - n * 13) << 8 | (n * 7 + 3);
    colours.text[i] = 0xFF000000u | (n * 5) << 16 | (n * 16) << 8 | (250 - n * 11);
  }
  colours.letterbox = 0xFF102030u;
  return colours;
}

// The colour a screen pixel shows: the glyphs of text rows 19..25 (pixel
// rows 252..349) in the text colours, every other pixel, the background
// included, in the attribute colours.
std::uint32_t colourOf(const console::Screen& screen, const Colours& colours, int x, int y) {
  std::uint8_t a = screen.pixel(x, y);
  return y >= 252 && a != 0 ? colours.text[a] : colours.attribute[a];
}

std::vector<std::uint32_t> composedScreen(const console::Screen& screen, const CursorLook& cursor) {
  std::vector<std::uint32_t> composed(
      static_cast<std::size_t>(console::kScreenWidth * console::kScreenHeight));
  devices::window::composeScreen(screen, testColours(), cursor, 0, console::kScreenHeight,
                                 composed.data(), console::kScreenWidth * 4);
  return composed;
}

std::vector<std::uint32_t> scaledWhole(const std::vector<std::uint32_t>& composed,
                                       const Scaler& scaler) {
  std::vector<std::uint32_t> out(static_cast<std::size_t>(scaler.outputWidth()) *
                                 static_cast<std::size_t>(scaler.outputHeight()));
  devices::window::scalePicture(composed.data(), scaler, testColours().letterbox,
                                Rect{0, 0, scaler.outputWidth(), scaler.outputHeight()}, out.data(),
                                scaler.outputWidth() * 4);
  return out;
}

TEST(Compose, EveryScreenPixelIsItsColourAndTheCursorCoversRows11And12OfItsCell) {
  console::Screen screen = patternScreen();
  Colours colours = testColours();
  CursorLook cursor{true, 25, 80, 14};
  std::vector<std::uint32_t> composed = composedScreen(screen, cursor);
  for (int y = 0; y < console::kScreenHeight; ++y) {
    for (int x = 0; x < console::kScreenWidth; ++x) {
      bool under = x >= 79 * 8 && y >= 24 * 14 + 11 && y <= 24 * 14 + 12;
      ASSERT_EQ(composed[static_cast<std::size_t>(y * console::kScreenWidth + x)],
                under ? colours.attribute[14] : colourOf(screen, colours, x, y))
          << x << "," << y;
    }
  }
  // A band of rows composed alone, into a buffer with a pitch of its own,
  // as a locked texture's rows are.
  std::vector<std::uint32_t> band(static_cast<std::size_t>(700 * 14));
  devices::window::composeScreen(screen, colours, cursor, 336, 350, band.data(), 700 * 4);
  for (int y = 0; y < 14; ++y) {
    for (int x = 0; x < console::kScreenWidth; ++x) {
      ASSERT_EQ(band[static_cast<std::size_t>(y * 700 + x)],
                composed[static_cast<std::size_t>((336 + y) * console::kScreenWidth + x)])
          << x << "," << y;
    }
  }
}

TEST(Compose, TheScaledPictureIsThePictureOfTheRuleAtEverySize) {
  std::vector<std::uint32_t> composed =
      composedScreen(patternScreen(), CursorLook{true, 3, 10, 14});
  for (const auto& size : kRuleSizes) {
    Scaler scaler(size[0], size[1]);
    std::vector<std::uint32_t> want =
        rulePicture(composed, size[0], size[1], testColours().letterbox);
    std::vector<std::uint32_t> got = scaledWhole(composed, scaler);
    for (int y = 0; y < size[1]; ++y) {
      for (int x = 0; x < size[0]; ++x) {
        std::size_t i = static_cast<std::size_t>(y * size[0] + x);
        ASSERT_EQ(got[i], want[i]) << sizeLabel(size[0], size[1]) << " at " << x << "," << y;
      }
    }
  }
}

TEST(Compose, AnAreaScaledAloneMatchesTheSameAreaOfTheWhole) {
  // Pitch and offsets: an area written into a buffer of its own size equals
  // that part of the whole frame.
  std::vector<std::uint32_t> composed =
      composedScreen(patternScreen(), CursorLook{true, 3, 10, 14});
  Scaler scaler(1000, 600);
  std::vector<std::uint32_t> whole = scaledWhole(composed, scaler);
  const Rect areas[] = {{0, 0, 100, 600},  // the letterbox and the picture's edge
                        scaler.outputOf(devices::window::cellRect(3, 10)),
                        {400, 250, 37, 11},
                        {999, 599, 1, 1}};
  for (const Rect& area : areas) {
    std::vector<std::uint32_t> part(static_cast<std::size_t>(area.w * area.h));
    devices::window::scalePicture(composed.data(), scaler, testColours().letterbox, area,
                                  part.data(), area.w * 4);
    for (int y = 0; y < area.h; ++y) {
      for (int x = 0; x < area.w; ++x) {
        ASSERT_EQ(part[static_cast<std::size_t>(y * area.w + x)],
                  whole[static_cast<std::size_t>((area.y + y) * 1000 + area.x + x)])
            << "area at " << area.x << "," << area.y << " pixel " << x << "," << y;
      }
    }
  }
}

}  // namespace

namespace {

// The software path's one pass, whole and band by band as threads share a
// frame out, gives the two steps' pixels.
TEST(Compose, OnePassInBandsGivesTheComposedScreenScaled) {
  console::Screen screen = patternScreen();
  const CursorLook cursor{true, 3, 10, 14};
  std::vector<std::uint32_t> composed = composedScreen(screen, cursor);
  for (const auto& size : kRuleSizes) {
    Scaler scaler(size[0], size[1]);
    std::vector<std::uint32_t> want = scaledWhole(composed, scaler);
    std::vector<std::uint32_t> got(want.size());
    const int bands = 7;
    for (int band = 0; band < bands; ++band) {
      Rect part{0, size[1] * band / bands, size[0], 0};
      part.h = size[1] * (band + 1) / bands - part.y;
      devices::window::scaleScreen(screen, testColours(), cursor, scaler, part,
                                   got.data() + static_cast<std::size_t>(part.y) * size[0],
                                   size[0] * 4);
    }
    for (std::size_t i = 0; i < want.size(); ++i) {
      ASSERT_EQ(got[i], want[i]) << sizeLabel(size[0], size[1]) << " pixel " << i;
    }
  }
}

}  // namespace
