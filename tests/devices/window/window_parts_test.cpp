// The window's pure parts: the render path choice, the window's size, the
// 4:3 scaling, the cursor's blink and the composing of pixels.

#include "devices/window/window_parts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "console/screen.h"
#include "devices/window/scaling_rule.h"

namespace {

using devices::window::Colours;
using devices::window::CursorLook;
using devices::window::Rect;
using devices::window::RenderEnvironment;
using devices::window::RenderPath;
using devices::window::Scaler;
using devices::window::Size;
using devices::window::Tap;
using testing_support::rulePicture;
using testing_support::ruleTap;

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

// Output sizes: the window's first sizes (whole and other factors),
// letterboxed at the sides and at the top and bottom, odd sizes, and
// pictures smaller than the screen.
const int kSizes[][2] = {{640, 480}, {960, 720}, {1280, 960},  {1000, 600}, {641, 1000},
                         {333, 250}, {320, 240}, {1919, 1081}, {7, 5}};

std::string sizeLabel(int width, int height) {
  return std::to_string(width) + "x" + std::to_string(height);
}

TEST(WindowSize, LargestFourToThreeInEighthsThatFitsWithItsTitleBar) {
  struct Case {
    int width, height;
    Size want;
  } cases[] = {
      {1366, 768, {960, 720}},    // a laptop: 1.5x
      {1280, 1024, {1280, 960}},  // 2x, no panel
      {1280, 997, {1280, 960}},   // a 27-pixel panel
      {1280, 980, {1200, 900}},   // no room left for a title bar at 2x
      {1279, 1024, {1200, 900}},  // too narrow for 2x
      {1920, 1080, {1360, 1020}}, {3840, 2160, {2800, 2100}},
      {1024, 768, {960, 720}},    {800, 600, {720, 540}},
      {700, 560, {640, 480}},     {320, 200, {640, 480}},  // not below 1x
  };
  for (const Case& c : cases) {
    EXPECT_EQ(devices::window::windowSize(c.width, c.height), c.want)
        << c.width << " x " << c.height;
  }
}

TEST(Scaler, ThePictureIsTheLargestCentred4To3RectangleScaledByTheRule) {
  for (const auto& size : kSizes) {
    std::string label = sizeLabel(size[0], size[1]);
    Scaler scaler(size[0], size[1]);
    const Rect& p = scaler.picture();
    EXPECT_TRUE(p.w == size[0] || p.h == size[1]) << label << " fills one side";
    EXPECT_LE(std::abs(p.w * 3 - p.h * 4), 4) << label << " is 4:3";
    EXPECT_LE(std::abs(p.x - (size[0] - p.x - p.w)), 1) << label << " centred across";
    EXPECT_LE(std::abs(p.y - (size[1] - p.y - p.h)), 1) << label << " centred down";
    for (int x = p.x; x < p.x + p.w; ++x) {
      Tap want = ruleTap(console::kScreenWidth, p.w, x - p.x);
      ASSERT_EQ(scaler.column(x).source, want.source) << label << " column " << x;
      ASSERT_EQ(scaler.column(x).weight, want.weight) << label << " column " << x;
    }
    for (int y = p.y; y < p.y + p.h; ++y) {
      Tap want = ruleTap(console::kScreenHeight, p.h, y - p.y);
      ASSERT_EQ(scaler.row(y).source, want.source) << label << " row " << y;
      ASSERT_EQ(scaler.row(y).weight, want.weight) << label << " row " << y;
    }
  }
}

// What the rule promises, seen axis by axis: a whole factor repeats each
// pixel that many times. Otherwise, enlarged, two neighbours blend in at
// most one output pixel, and every screen pixel inside gets the same share
// of the output to within 0.3 of a pixel (nearest neighbour gives some one
// pixel and others two: 0.5 to 0.9 off).
TEST(Scaler, WholeFactorsRepeatPixelsAndOthersBlendAtMostOnePixelAtEachBorder) {
  struct Case {
    int sources, outputs;
  } cases[] = {{640, 640}, {640, 1280}, {640, 1920}, {640, 960}, {640, 1360},
               {350, 480}, {350, 720},  {350, 960},  {350, 1020}};
  for (const Case& c : cases) {
    std::string label = std::to_string(c.sources) + " to " + std::to_string(c.outputs);
    // The axis as the picture's width (or height) of an output that fits it.
    bool across = c.sources == console::kScreenWidth;
    Scaler scaler(across ? c.outputs : c.outputs * 4 / 3, across ? c.outputs * 3 / 4 : c.outputs);
    auto tap = [&](int o) { return across ? scaler.column(o) : scaler.row(o); };
    std::vector<int> alone(static_cast<std::size_t>(c.sources));
    std::vector<int> blends(static_cast<std::size_t>(c.sources));
    std::vector<double> share(static_cast<std::size_t>(c.sources));
    for (int o = 0; o < c.outputs; ++o) {
      const Tap& t = tap(o);
      auto i = static_cast<std::size_t>(t.source);
      ++(t.weight == 0 ? alone : blends)[i];
      share[i] += 1.0 - t.weight / 256.0;
      if (t.weight > 0) share[i + 1] += t.weight / 256.0;
    }
    bool whole = c.outputs % c.sources == 0;
    double ratio = static_cast<double>(c.outputs) / c.sources;
    for (int s = 0; s < c.sources; ++s) {
      std::size_t i = static_cast<std::size_t>(s);
      if (whole) {
        ASSERT_EQ(alone[i], c.outputs / c.sources) << label << " pixel " << s;
        ASSERT_EQ(blends[i], 0) << label << " pixel " << s;
        continue;
      }
      ASSERT_LE(blends[i], 1) << label << " border after pixel " << s;
      if (s > 0 && s < c.sources - 1) {
        ASSERT_NEAR(share[i], ratio, 0.3) << label << " pixel " << s << "'s share";
      }
    }
  }
}

TEST(Scaler, TheOutputOfAScreenRectangleIsExactlyThePixelsThatDependOnIt) {
  // Every text cell, and rectangles clipped at the screen's edges: inside the
  // output rectangle every pixel depends on the rectangle, outside none does.
  std::vector<Rect> sources = {{-5, -5, 20, 20},
                               {630, 340, 50, 50},
                               {0, 0, console::kScreenWidth, console::kScreenHeight},
                               {0, 14, console::kScreenWidth, 28}};
  for (int row = 1; row <= console::kTextRows; row += 3) {
    for (int column = 1; column <= console::kTextColumns; column += 7) {
      sources.push_back(devices::window::cellRect(row, column));
    }
  }
  auto dependsOn = [](const Tap& t, int first, int end) {
    return (t.source >= first && t.source < end) ||
           (t.weight > 0 && t.source + 1 >= first && t.source + 1 < end);
  };
  for (const auto& size : kSizes) {
    Scaler scaler(size[0], size[1]);
    const Rect& p = scaler.picture();
    for (const Rect& s : sources) {
      Rect out = scaler.outputOf(s);
      std::string label =
          sizeLabel(size[0], size[1]) + " from " + std::to_string(s.x) + "," + std::to_string(s.y);
      for (int x = p.x; x < p.x + p.w; ++x) {
        bool depends = dependsOn(scaler.column(x), s.x, s.x + s.w);
        ASSERT_EQ(depends, x >= out.x && x < out.x + out.w) << label << " column " << x;
      }
      for (int y = p.y; y < p.y + p.h; ++y) {
        bool depends = dependsOn(scaler.row(y), s.y, s.y + s.h);
        ASSERT_EQ(depends, y >= out.y && y < out.y + out.h) << label << " row " << y;
      }
    }
  }
}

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
  for (const auto& size : kSizes) {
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

// The icon as the window sets it: the drawing's pixels repeated, in the
// default palette's colours, transparent at the rounded corners.
TEST(IconPixels, TheDrawingScaledInTheDefaultColoursWithTransparentCorners) {
  const int scale = devices::window::kIconScale;
  const int size = 16 * scale;
  std::vector<std::uint32_t> icon = devices::window::iconPixels(scale);
  ASSERT_EQ(icon.size(), static_cast<std::size_t>(size * size));
  auto at = [&](int x, int y) { return icon[static_cast<std::size_t>(y * size + x)]; };
  struct Case {
    const char* label;
    int x, y;  // in drawing pixels
    std::uint32_t want;
  } cases[] = {{"the top left corner", 0, 0, 0x00000000u},
               {"the bottom right corner", 15, 15, 0x00000000u},
               {"the black screen", 1, 0, 0xFF000000u},
               {"a light red line", 2, 1, 0xFFFF5555u},
               {"the yellow question mark", 2, 5, 0xFFFFFF55u},
               {"the light grey cursor", 9, 13, 0xFFAAAAAAu}};
  for (const Case& c : cases) {
    for (int dy = 0; dy < scale; ++dy) {
      for (int dx = 0; dx < scale; ++dx) {
        ASSERT_EQ(at(c.x * scale + dx, c.y * scale + dy), c.want) << c.label;
      }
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
