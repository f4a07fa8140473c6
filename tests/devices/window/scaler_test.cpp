// The 4:3 scaling: the picture's rectangle, the taps of each axis, and
// the output that a screen rectangle touches.

#include "devices/window/scaler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "console/screen.h"
#include "devices/window/geometry.h"
#include "devices/window/scaling_rule.h"

namespace {

using devices::window::Rect;
using devices::window::Scaler;
using devices::window::Tap;
using testing_support::kRuleSizes;
using testing_support::ruleTap;
using testing_support::sizeLabel;

TEST(Scaler, ThePictureIsTheLargestCentred4To3RectangleScaledByTheRule) {
  for (const auto& size : kRuleSizes) {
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
  for (const auto& size : kRuleSizes) {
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

}  // namespace
