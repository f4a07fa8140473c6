// The window's pure parts: the render path choice, the 4:3 scaling, the
// cursor's blink and the composing of output pixels.

#include "devices/window/window_parts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "console/screen.h"

namespace {

using devices::window::Colours;
using devices::window::CursorLook;
using devices::window::Rect;
using devices::window::RenderEnvironment;
using devices::window::RenderPath;
using devices::window::Scaler;

TEST(ChooseRenderPath, SoftwareWithoutAGpuOrWhenASoftwareRasteriserIsAskedFor) {
  struct Case {
    const char* label;
    RenderEnvironment environment;
    RenderPath want;
  };
  const Case cases[] = {
      {"no render node", {false, nullptr, nullptr, nullptr}, RenderPath::Software},
      {"a render node", {true, nullptr, nullptr, nullptr}, RenderPath::Accelerated},
      {"LIBGL_ALWAYS_SOFTWARE=1", {true, nullptr, "1", nullptr}, RenderPath::Software},
      {"LIBGL_ALWAYS_SOFTWARE=true", {true, nullptr, "true", nullptr}, RenderPath::Software},
      {"LIBGL_ALWAYS_SOFTWARE=0", {true, nullptr, "0", nullptr}, RenderPath::Accelerated},
      {"LIBGL_ALWAYS_SOFTWARE empty", {true, nullptr, "", nullptr}, RenderPath::Accelerated},
      {"GALLIUM_DRIVER=llvmpipe", {true, nullptr, nullptr, "llvmpipe"}, RenderPath::Software},
      {"GALLIUM_DRIVER=softpipe", {true, nullptr, nullptr, "softpipe"}, RenderPath::Software},
      {"GALLIUM_DRIVER=radeonsi", {true, nullptr, nullptr, "radeonsi"}, RenderPath::Accelerated},
      {"SDL_RENDER_DRIVER=software with a GPU",
       {true, "software", nullptr, nullptr},
       RenderPath::Software},
      {"SDL_RENDER_DRIVER=opengl without a GPU",
       {false, "opengl", "1", "llvmpipe"},
       RenderPath::Accelerated},
      {"SDL_RENDER_DRIVER empty", {false, "", nullptr, nullptr}, RenderPath::Software},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(devices::window::chooseRenderPath(c.environment), c.want) << c.label;
  }
}

// Output sizes: exact multiples, letterboxed at the sides and at the top and
// bottom, odd sizes, and a picture smaller than the screen.
const int kSizes[][2] = {{640, 480}, {1280, 960}, {1000, 600},  {641, 1000},
                         {333, 250}, {320, 240},  {1919, 1081}, {7, 5}};

TEST(Scaler, ThePictureIsTheLargestCentred4To3RectangleShownByNearestNeighbour) {
  for (const auto& size : kSizes) {
    std::string label = std::to_string(size[0]) + "x" + std::to_string(size[1]);
    Scaler scaler(size[0], size[1]);
    const Rect& p = scaler.picture();
    EXPECT_TRUE(p.w == size[0] || p.h == size[1]) << label << " fills one side";
    EXPECT_LE(std::abs(p.w * 3 - p.h * 4), 4) << label << " is 4:3";
    EXPECT_LE(std::abs(p.x - (size[0] - p.x - p.w)), 1) << label << " centred across";
    EXPECT_LE(std::abs(p.y - (size[1] - p.y - p.h)), 1) << label << " centred down";
    for (int x = p.x; x < p.x + p.w; ++x) {
      int want = static_cast<int>(std::floor((x - p.x + 0.5) * console::kScreenWidth / p.w));
      ASSERT_EQ(scaler.sourceX(x), want) << label << " column " << x;
    }
    for (int y = p.y; y < p.y + p.h; ++y) {
      int want = static_cast<int>(std::floor((y - p.y + 0.5) * console::kScreenHeight / p.h));
      ASSERT_EQ(scaler.sourceY(y), want) << label << " row " << y;
    }
  }
}

TEST(Scaler, TheOutputOfAScreenRectangleIsExactlyThePixelsThatShowIt) {
  // Every text cell, and rectangles clipped at the screen's edges: inside the
  // output rectangle every pixel shows the rectangle, outside none does.
  std::vector<Rect> sources = {
      {-5, -5, 20, 20}, {630, 340, 50, 50}, {0, 0, console::kScreenWidth, console::kScreenHeight}};
  for (int row = 1; row <= console::kTextRows; row += 3) {
    for (int column = 1; column <= console::kTextColumns; column += 7) {
      sources.push_back(devices::window::cellRect(row, column));
    }
  }
  for (const auto& size : kSizes) {
    Scaler scaler(size[0], size[1]);
    const Rect& p = scaler.picture();
    for (const Rect& s : sources) {
      Rect out = scaler.outputOf(s);
      std::string label = std::to_string(size[0]) + "x" + std::to_string(size[1]) + " from " +
                          std::to_string(s.x) + "," + std::to_string(s.y);
      for (int x = p.x; x < p.x + p.w; ++x) {
        bool shows = scaler.sourceX(x) >= s.x && scaler.sourceX(x) < s.x + s.w;
        ASSERT_EQ(shows, x >= out.x && x < out.x + out.w) << label << " column " << x;
      }
      for (int y = p.y; y < p.y + p.h; ++y) {
        bool shows = scaler.sourceY(y) >= s.y && scaler.sourceY(y) < s.y + s.h;
        ASSERT_EQ(shows, y >= out.y && y < out.y + out.h) << label << " row " << y;
      }
    }
  }
}

// A screen with a pattern of every attribute and a line of typed text.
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

Colours testColours() {
  Colours colours;
  for (std::size_t i = 0; i < colours.attribute.size(); ++i) {
    colours.attribute[i] = 0x100u + static_cast<std::uint32_t>(i);
    colours.text[i] = 0x200u + static_cast<std::uint32_t>(i);
  }
  colours.letterbox = 0xDEADu;
  return colours;
}

std::vector<std::uint32_t> composeWhole(const console::Screen& screen, const Scaler& scaler,
                                        const CursorLook& cursor) {
  std::vector<std::uint32_t> out(static_cast<std::size_t>(scaler.outputWidth()) *
                                 static_cast<std::size_t>(scaler.outputHeight()));
  devices::window::compose(screen, scaler, testColours(), cursor,
                           Rect{0, 0, scaler.outputWidth(), scaler.outputHeight()}, out.data(),
                           scaler.outputWidth() * 4);
  return out;
}

// The colour a screen pixel shows: the glyphs of text rows 19..25 (pixel
// rows 252..349) in the text colours, every other pixel, the background
// included, in the attribute colours.
std::uint32_t colourOf(const console::Screen& screen, const Colours& colours, int x, int y) {
  std::uint8_t a = screen.pixel(x, y);
  return y >= 252 && a != 0 ? colours.text[a] : colours.attribute[a];
}

TEST(Compose, EveryOutputPixelIsItsScreenPixelsColourOrTheLetterbox) {
  console::Screen screen = patternScreen();
  Colours colours = testColours();
  for (const auto& size : {std::array{1000, 600}, std::array{641, 1000}}) {
    Scaler scaler(size[0], size[1]);
    std::vector<std::uint32_t> out = composeWhole(screen, scaler, {});
    const Rect& p = scaler.picture();
    for (int y = 0; y < size[1]; ++y) {
      for (int x = 0; x < size[0]; ++x) {
        bool inside = x >= p.x && x < p.x + p.w && y >= p.y && y < p.y + p.h;
        std::uint32_t want = inside
                                 ? colourOf(screen, colours, scaler.sourceX(x), scaler.sourceY(y))
                                 : colours.letterbox;
        ASSERT_EQ(out[static_cast<std::size_t>(y * size[0] + x)], want)
            << size[0] << "x" << size[1] << " at " << x << "," << y;
      }
    }
  }
}

TEST(Compose, AnAreaComposedAloneMatchesTheSameAreaOfTheWhole) {
  // Pitch and offsets: an area written into a buffer of its own size, as a
  // locked texture rectangle is, equals that part of the whole frame.
  console::Screen screen = patternScreen();
  Scaler scaler(1000, 600);
  CursorLook cursor{true, 3, 10, 14};
  std::vector<std::uint32_t> whole = composeWhole(screen, scaler, cursor);
  const Rect areas[] = {{0, 0, 100, 600},  // the letterbox and the picture's edge
                        scaler.outputOf(devices::window::cellRect(3, 10)),
                        {400, 250, 37, 11}};
  for (const Rect& area : areas) {
    std::vector<std::uint32_t> part(static_cast<std::size_t>(area.w * area.h));
    devices::window::compose(screen, scaler, testColours(), cursor, area, part.data(), area.w * 4);
    for (int y = 0; y < area.h; ++y) {
      for (int x = 0; x < area.w; ++x) {
        ASSERT_EQ(part[static_cast<std::size_t>(y * area.w + x)],
                  whole[static_cast<std::size_t>((area.y + y) * 1000 + area.x + x)])
            << "area at " << area.x << "," << area.y << " pixel " << x << "," << y;
      }
    }
  }
}

TEST(Compose, TheCursorCoversRows11And12OfItsCellInItsColour) {
  console::Screen screen;  // all attribute 0
  Scaler scaler(640, 480);
  CursorLook cursor{true, 25, 80, 14};
  std::vector<std::uint32_t> out = composeWhole(screen, scaler, cursor);
  Colours colours = testColours();
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) {
      int sx = scaler.sourceX(x);
      int sy = scaler.sourceY(y);
      bool under = sx >= 79 * 8 && sy >= 24 * 14 + 11 && sy <= 24 * 14 + 12;
      ASSERT_EQ(out[static_cast<std::size_t>(y * 640 + x)],
                under ? colours.attribute[14] : colours.attribute[0])
          << x << "," << y;
    }
  }
}

TEST(CursorLook, BlinksEveryEightFramesInTheColourTypedBeforeIt) {
  console::Screen screen;
  screen.typing = true;
  screen.cursorRow = 25;
  screen.cursorColumn = 3;
  const double half = devices::window::kBlinkHalfPeriod;
  struct Case {
    const char* label;
    double since;
    bool visible;
  };
  const Case cases[] = {{"at once", 0.0, true},
                        {"just before the half", half * 0.99, true},
                        {"second half", half * 1.01, false},
                        {"next period", half * 2.01, true},
                        // It never stops blinking.
                        {"two hours on, on", 27000 * 2 * half + half * 0.1, true},
                        {"two hours on, off", 27000 * 2 * half + half * 1.5, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(devices::window::cursorLook(screen, c.since).visible, c.visible) << c.label;
  }
  EXPECT_NEAR(devices::window::nextBlink(half * 0.5), half, 1e-12);
  EXPECT_NEAR(devices::window::nextBlink(half * 1.5), 2 * half, 1e-12);

  EXPECT_EQ(devices::window::cursorLook(screen, 0.0).attribute, 7) << "light grey after nothing";
  console::Cell& before = screen.cells[24 * console::kTextColumns + 1];
  before.printed = true;
  before.attribute = 8;
  EXPECT_EQ(devices::window::cursorLook(screen, 0.0).attribute, 8) << "the typed colour";

  screen.typing = false;
  EXPECT_FALSE(devices::window::cursorLook(screen, 0.0).visible) << "not typing";
  screen.typing = true;
  screen.cursorColumn = 81;
  EXPECT_FALSE(devices::window::cursorLook(screen, 0.0).visible) << "outside the grid";
}

}  // namespace
