// The window's scaling rule computed from its words, apart from the code
// that implements it, for the tests to compare pictures with: per axis the
// tap of each output pixel, and the whole picture.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "console/screen.h"
#include "devices/window/compose.h"
#include "devices/window/scaler.h"

namespace testing_support {

using devices::window::Rect;
using devices::window::Tap;

// Output sizes: the window's first sizes (whole and other factors),
// letterboxed at the sides and at the top and bottom, odd sizes, and
// pictures smaller than the screen.
inline constexpr int kRuleSizes[][2] = {{640, 480},  {960, 720},   {1280, 960},
                                        {1000, 600}, {641, 1000},  {333, 250},
                                        {320, 240},  {1919, 1081}, {7, 5}};

inline std::string sizeLabel(int width, int height) {
  return std::to_string(width) + "x" + std::to_string(height);
}

// The rule, computed here from its words for one output pixel of an axis:
// the screen is prescaled by the whole factor (or the one just above), and
// the output pixel's centre, in prescaled pixels, falls between the centres
// of prescaled pixels i and i + 1, a fraction f of the way; it shows their
// screen pixels blended by f, rounded to 1/256 (at the edges, the edge
// pixel alone).
inline Tap ruleTap(int sources, int outputs, int o) {
  int factor = outputs <= sources ? 1 : (outputs + sources - 1) / sources;
  double prescaled = static_cast<double>(sources) * factor;
  double centre = (o + 0.5) * prescaled / outputs - 0.5;
  if (centre <= 0) return Tap{0, 0};
  int i = static_cast<int>(std::floor(centre));
  if (i >= prescaled - 1) return Tap{sources - 1, 0};
  int here = i / factor;
  int next = (i + 1) / factor;
  int weight = static_cast<int>(std::lround((centre - i) * 256));
  if (here == next || weight == 0) return Tap{here, 0};
  if (weight == 256) return Tap{next, 0};
  return Tap{here, weight};
}

// The picture by the rule, from the taps of ruleTap, blended in doubles
// across first and then down, each channel rounded to the nearest value.
inline std::vector<std::uint32_t> rulePicture(const std::vector<std::uint32_t>& composed, int width,
                                              int height, std::uint32_t letterbox) {
  auto blend = [](std::uint32_t a, std::uint32_t b, int weight) {
    std::uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
      double mixed = ((a >> shift) & 0xFF) * (256.0 - weight) / 256.0 +
                     ((b >> shift) & 0xFF) * static_cast<double>(weight) / 256.0;
      out |= static_cast<std::uint32_t>(std::floor(mixed + 0.5)) << shift;
    }
    return out;
  };
  devices::window::Scaler frame(width, height);  // for the picture's rectangle only
  const Rect& p = frame.picture();
  std::vector<std::uint32_t> out(static_cast<std::size_t>(width * height), letterbox);
  auto at = [&](int x, int y) {
    return composed[static_cast<std::size_t>(y * console::kScreenWidth + x)];
  };
  for (int y = 0; y < p.h; ++y) {
    Tap down = ruleTap(console::kScreenHeight, p.h, y);
    for (int x = 0; x < p.w; ++x) {
      Tap across = ruleTap(console::kScreenWidth, p.w, x);
      auto row = [&](int sy) {
        std::uint32_t here = at(across.source, sy);
        return across.weight == 0 ? here : blend(here, at(across.source + 1, sy), across.weight);
      };
      std::uint32_t upper = row(down.source);
      out[static_cast<std::size_t>((p.y + y) * width + p.x + x)] =
          down.weight == 0 ? upper : blend(upper, row(down.source + 1), down.weight);
    }
  }
  return out;
}

// The picture a window must show of `screen` at an output of width x height,
// as 0xRRGGBB: its pixels in its palette's colours (no cursor), scaled by
// the rule, in a black letterbox.
inline std::vector<std::uint32_t> rulePictureOf(const console::Screen& screen, int width,
                                                int height) {
  devices::window::Colours colours;
  auto rgb = [](int code) {
    console::Rgb c = console::rgbOfColourCode(code);
    return static_cast<std::uint32_t>(c.r) << 16 | static_cast<std::uint32_t>(c.g) << 8 | c.b;
  };
  for (std::size_t i = 0; i < colours.attribute.size(); ++i) {
    colours.attribute[i] = rgb(screen.palette[i]);
    colours.text[i] = rgb(screen.textPalette[i]);
  }
  std::vector<std::uint32_t> composed(
      static_cast<std::size_t>(console::kScreenWidth * console::kScreenHeight));
  devices::window::composeScreen(screen, colours, devices::window::CursorLook{}, 0,
                                 console::kScreenHeight, composed.data(),
                                 console::kScreenWidth * 4);
  return rulePicture(composed, width, height, 0);
}

// How far two pictures of the same size are apart: the largest difference
// in any channel of any pixel, and how many pixels differ at all.
struct Difference {
  int largest = 0;
  std::size_t pixels = 0;
};
inline Difference differenceOf(const std::vector<std::uint32_t>& a,
                               const std::vector<std::uint32_t>& b) {
  Difference d;
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
    if (a[i] == b[i]) continue;
    ++d.pixels;
    for (int shift = 0; shift < 24; shift += 8) {
      int x = static_cast<int>((a[i] >> shift) & 0xFF);
      int y = static_cast<int>((b[i] >> shift) & 0xFF);
      d.largest = std::max(d.largest, std::abs(x - y));
    }
  }
  return d;
}

}  // namespace testing_support
