// The scaling of the 640 x 350 screen to 4:3 at any output size: the rule
// (which screen pixels each output pixel shows, and in what shares) and the
// pixels it writes.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "console/screen.h"
#include "devices/window/geometry.h"

namespace devices::window {

// What one output pixel of an axis shows: screen pixel `source`, blended
// with the next one by weight / kWeightOne (0: that pixel alone).
struct Tap {
  int source = 0;
  int weight = 0;
};
inline constexpr int kWeightOne = 256;

// The whole factor by which an axis of `sources` pixels is prescaled for
// `outputs`: the factor itself where it is whole, else the whole number just
// above it (1 when shrinking).
int prescaleFactor(int sources, int outputs);

// Where the screen's pixels go in an output of a given size: the largest 4:3
// rectangle that fits, centred (the rest is a black letterbox), scaled axis
// by axis, the same rule on every render path. An axis whose factor is whole
// repeats each pixel (nearest neighbour). Any other axis is "sharp
// bilinear": the screen is scaled by prescaleFactor with each pixel repeated,
// then smoothed down to the output by linear interpolation between the
// centres of the prescaled pixels. So an output pixel blends at most two
// screen pixels, and only where it straddles their border: no row or column
// is doubled where its neighbours are not, and no edge is blurred by more
// than one output pixel. A GPU's linear filtering of a prescaled target
// gives the same picture.
class Scaler {
 public:
  Scaler() = default;
  Scaler(int outputWidth, int outputHeight);

  int outputWidth() const { return outputWidth_; }
  int outputHeight() const { return outputHeight_; }
  const Rect& picture() const { return picture_; }
  // The prescaled picture's size (see above).
  int prescaledWidth() const { return console::kScreenWidth * factorX_; }
  int prescaledHeight() const { return console::kScreenHeight * factorY_; }

  // The output pixels whose colour depends on any screen pixel of `source`
  // (clipped to the screen); empty when a shrunk picture shows none of them.
  Rect outputOf(Rect source) const;

  // What output column x (row y) inside the picture shows.
  const Tap& column(int x) const { return columns_.taps[static_cast<std::size_t>(x - picture_.x)]; }
  const Tap& row(int y) const { return rows_.taps[static_cast<std::size_t>(y - picture_.y)]; }

 private:
  struct Axis {
    std::vector<Tap> taps;  // per output pixel of the picture
    // Per screen pixel (and one past the last): the first output pixel that
    // depends on it or a later one, and the first whose own screen pixel is
    // it or a later one.
    std::vector<int> firstTouching;
    std::vector<int> firstShowing;
  };
  static Axis mapAxis(int sources, int outputs, int factor);

  int outputWidth_ = 0;
  int outputHeight_ = 0;
  Rect picture_;
  int factorX_ = 1;
  int factorY_ = 1;
  Axis columns_;
  Axis rows_;
};

// Writes the output pixels of `area` (inside the output): the letterbox, and
// the composed screen `source` (640 x 350, 640 pixels a row) scaled as
// `scaler` says. `target` points at output pixel (area.x, area.y); `pitch`
// is the bytes from one output row to the next. Each channel of a blend is
// rounded to the nearest value.
void scalePicture(const std::uint32_t* source, const Scaler& scaler, std::uint32_t letterbox,
                  Rect area, std::uint32_t* target, int pitch);

// The same with each screen row scaled across by rowAcross(sy, left,
// right, out): the output columns left until right (inside the picture) of
// screen row sy, written to out. It is called only for the rows the area
// shows, once for each time such a row is scaled across (at most twice a
// row).
using RowAcross = std::function<void(int sy, int left, int right, std::uint32_t* out)>;
void scaleRows(const RowAcross& rowAcross, const Scaler& scaler, std::uint32_t letterbox, Rect area,
               std::uint32_t* target, int pitch);

// A composed screen row scaled across, for the output columns left until
// right: each column's first screen pixel, the next one (the same where the
// column blends none), and its weight four times over in 16 bits, one for
// each channel, so that four columns are blended at a time.
class AcrossScaler {
 public:
  AcrossScaler(const Scaler& scaler, int left, int right);
  // Writes the row's pixels of the columns from the screen row `in`.
  void scale(const std::uint32_t* in, std::uint32_t* out) const;

 private:
  std::vector<int> first_;
  std::vector<int> second_;
  std::vector<std::uint16_t> weights_;
};

// Pixel a blended with pixel b by weight / kWeightOne, channel by channel.
inline std::uint32_t blendPixels(std::uint32_t a, std::uint32_t b, int weight) {
  auto w = static_cast<std::uint32_t>(weight);
  std::uint32_t v = kWeightOne - w;
  std::uint32_t evens = ((a & 0x00FF00FFu) * v + (b & 0x00FF00FFu) * w + 0x00800080u) >> 8;
  std::uint32_t odds = (((a >> 8) & 0x00FF00FFu) * v + ((b >> 8) & 0x00FF00FFu) * w + 0x00800080u);
  return (evens & 0x00FF00FFu) | (odds & 0xFF00FF00u);
}

}  // namespace devices::window
