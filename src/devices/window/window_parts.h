// The pure parts of the window front end, apart from SDL so that they can be
// tested without a display: the choice of the render path, the scaling of
// the 640 x 350 picture to 4:3, the cursor's blink and the composing of
// output pixels. Only window.cpp and its tests include this.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "console/screen.h"

namespace devices::window {

// ---- The render path ---------------------------------------------------------

// Software: the window's own surface, updated rectangle by rectangle; no GL
// library is loaded. Accelerated: an SDL renderer on the GPU, which gets the
// composed picture as a texture of the window's size and copies it 1:1.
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

// The window's first size is a whole multiple of this, the screen at 4:3.
inline constexpr int kLogicalWidth = 640;
inline constexpr int kLogicalHeight = 480;

// The room kept in a display's usable height for the window's title bar and
// frame. A window manager's side borders are a few pixels at most and many
// draw none, so the width is not narrowed.
inline constexpr int kDecorationHeight = 30;

// The window's size as a whole multiple of 640 x 480: the largest that fits in
// a display's usable bounds (the desktop less its panels) with room for the
// decorations, and at least 1. 2 on a 1280 x 1024 screen.
int windowScale(int usableWidth, int usableHeight);

struct Rect {
  int x = 0;
  int y = 0;
  int w = 0;
  int h = 0;
  bool empty() const { return w <= 0 || h <= 0; }
  bool operator==(const Rect&) const = default;
};

// Where the screen's pixels go in an output of a given size: the largest 4:3
// rectangle that fits, centred (the rest is a black letterbox); every output
// pixel in it shows the screen pixel under its centre (nearest neighbour),
// the same rule on every render path.
class Scaler {
 public:
  Scaler() = default;
  Scaler(int outputWidth, int outputHeight);

  int outputWidth() const { return outputWidth_; }
  int outputHeight() const { return outputHeight_; }
  const Rect& picture() const { return picture_; }

  // The output pixels that show the screen pixels of `source` (clipped to the
  // screen); empty when a shrunk picture shows none of them.
  Rect outputOf(Rect source) const;

  // The screen column (row) that output column x (row y) inside the picture
  // shows.
  int sourceX(int x) const { return sourceColumn_[static_cast<std::size_t>(x - picture_.x)]; }
  int sourceY(int y) const { return sourceRow_[static_cast<std::size_t>(y - picture_.y)]; }

 private:
  int outputWidth_ = 0;
  int outputHeight_ = 0;
  Rect picture_;
  // Per output column (row) of the picture: the screen column (row) shown.
  std::vector<int> sourceColumn_;
  std::vector<int> sourceRow_;
  // Per screen column (row) and one past the last: the first picture column
  // (row) that shows it or a later one.
  std::vector<int> columnStart_;
  std::vector<int> rowStart_;
};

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

// The colours of one frame as pixel values of the target's format.
struct Colours {
  std::array<std::uint32_t, 16> attribute{};  // attribute -> pixel value
  std::array<std::uint32_t, 16> text{};       // the same for the glyphs of rows 19..25
  std::uint32_t letterbox = 0;
};

// Writes the output pixels of `area` (inside the output): the letterbox, the
// screen's pixels through `colours`, the cursor over them. `target` points
// at output pixel (area.x, area.y); `pitch` is the bytes from one output row
// to the next.
void compose(const console::Screen& screen, const Scaler& scaler, const Colours& colours,
             const CursorLook& cursor, Rect area, std::uint32_t* target, int pitch);

}  // namespace devices::window
