// The pure parts of the window front end, apart from SDL so that they can be
// tested without a display: the choice of the render path, the window's
// size, the scaling of the 640 x 350 picture to 4:3, the cursor's blink and
// the composing of pixels. Only window.cpp and its tests include this.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "console/screen.h"

namespace devices::window {

// ---- The render path ---------------------------------------------------------

// Software: the window's own surface, updated rectangle by rectangle; no GL
// library is loaded. Accelerated: an SDL renderer on the GPU, which gets the
// composed screen as a 640 x 350 texture, prescales it into a target texture
// and copies that to the window with linear filtering.
enum class RenderPath { Software, Accelerated };

// What the choice looks at: environment values (null when unset) and whether
// the machine has a GPU render node (/dev/dri/renderD*).
struct RenderEnvironment {
  bool gpuRenderNode = false;
  const char* renderDriver = nullptr;    // SDL_RENDER_DRIVER
  const char* alwaysSoftware = nullptr;  // LIBGL_ALWAYS_SOFTWARE
  const char* galliumDriver = nullptr;   // GALLIUM_DRIVER
};

// SDL_RENDER_DRIVER decides when it is set: "software" gives the software
// path, any other driver the accelerated one. Otherwise the software path
// when there is no GPU render node, when LIBGL_ALWAYS_SOFTWARE is set to a
// true value, or when GALLIUM_DRIVER names a software rasteriser (llvmpipe,
// softpipe, swr); the accelerated path otherwise.
RenderPath chooseRenderPath(const RenderEnvironment& environment);

// ---- Scaling -----------------------------------------------------------------

// The screen at 4:3, the window's first size at 1x.
inline constexpr int kLogicalWidth = 640;
inline constexpr int kLogicalHeight = 480;

// The window's first size is a whole number of these steps of 640 x 480
// (80 x 60), so that its factor is a whole number of eighths.
inline constexpr int kSizeSteps = 8;

// The room kept in a display's usable height for the window's title bar and
// frame. A window manager's side borders are a few pixels at most and many
// draw none, so the width is not narrowed.
inline constexpr int kDecorationHeight = 30;

struct Size {
  int width = 0;
  int height = 0;
  bool operator==(const Size&) const = default;
};

// The window's first size: the largest 4:3 size in steps of 80 x 60 that
// fits in a display's usable bounds (the desktop less its panels) with room
// for the decorations, and at least 640 x 480. 960 x 720 on 1366 x 768,
// 1280 x 960 on 1280 x 1024.
Size windowSize(int usableWidth, int usableHeight);

struct Rect {
  int x = 0;
  int y = 0;
  int w = 0;
  int h = 0;
  bool empty() const { return w <= 0 || h <= 0; }
  bool operator==(const Rect&) const = default;
};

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

// ---- The icon ------------------------------------------------------------------

// The window's icon (window_icon.h, made from the project's icon) at `scale`
// times its size, each pixel repeated: 0xAARRGGBB a pixel, row by row, in
// the default palette's colours, transparent where the drawing is.
std::vector<std::uint32_t> iconPixels(int scale);

// The scale the window's icon is set at: 64 x 64, which window managers and
// task bars take as it is or shrink.
inline constexpr int kIconScale = 4;

// ---- The cursor ----------------------------------------------------------------

// An underline over cell rows 11 and 12 of 14, on for 8 frames and off for 8
// at 60 Hz, like a PC's; it blinks for as long as the line is typed.
inline constexpr int kCursorTop = 11;
inline constexpr int kCursorLines = 2;
inline constexpr double kBlinkHalfPeriod = 8.0 / 60.0;

// What the cursor looks like in one frame.
struct CursorLook {
  bool visible = false;
  int row = 0;
  int column = 0;
  int attribute = 0;  // its colour
  bool operator==(const CursorLook&) const = default;
};

// The cursor `sinceMoved` seconds after it last moved (or the line began):
// shown on the first half period, in the colour of the character typed just
// before it (light grey after none), while the screen's `typing` is set and
// the cursor lies inside the grid.
CursorLook cursorLook(const console::Screen& screen, double sinceMoved);

// When, counted from the same moment, the cursor next turns on or off.
double nextBlink(double sinceMoved);

// The screen rectangle of the cell at row, column (1-based).
Rect cellRect(int row, int column);

// ---- Composing -------------------------------------------------------------------

// The colours of one frame as pixel values of the target's format (32 bits,
// 8 to a channel).
struct Colours {
  std::array<std::uint32_t, 16> attribute{};  // attribute -> pixel value
  std::array<std::uint32_t, 16> text{};       // the same for the glyphs of rows 19..25
  std::uint32_t letterbox = 0;
};

// The screen as it looks at its own size: writes pixel rows firstRow until
// endRow of the 640 x 350 screen, its pixels through `colours` with the
// cursor over them. `target` points at the first of those rows; `pitch` is
// the bytes from one row to the next.
void composeScreen(const console::Screen& screen, const Colours& colours, const CursorLook& cursor,
                   int firstRow, int endRow, std::uint32_t* target, int pitch);

// Writes the output pixels of `area` (inside the output): the letterbox, and
// the composed screen `source` (640 x 350, 640 pixels a row) scaled as
// `scaler` says. `target` points at output pixel (area.x, area.y); `pitch`
// is the bytes from one output row to the next. Each channel of a blend is
// rounded to the nearest value.
void scalePicture(const std::uint32_t* source, const Scaler& scaler, std::uint32_t letterbox,
                  Rect area, std::uint32_t* target, int pitch);

// Pixel a blended with pixel b by weight / kWeightOne, channel by channel.
inline std::uint32_t blendPixels(std::uint32_t a, std::uint32_t b, int weight) {
  auto w = static_cast<std::uint32_t>(weight);
  std::uint32_t v = kWeightOne - w;
  std::uint32_t evens = ((a & 0x00FF00FFu) * v + (b & 0x00FF00FFu) * w + 0x00800080u) >> 8;
  std::uint32_t odds = (((a >> 8) & 0x00FF00FFu) * v + ((b >> 8) & 0x00FF00FFu) * w + 0x00800080u);
  return (evens & 0x00FF00FFu) | (odds & 0xFF00FF00u);
}

}  // namespace devices::window
