// The screen as it looks at its own size: palette indices made pixel values,
// with the cursor drawn over them.
#pragma once

#include <array>
#include <cstdint>

#include "console/screen.h"
#include "devices/window/cursor.h"
#include "devices/window/scaler.h"

namespace devices::window {

// The colours of one frame as pixel values of the target's format (32 bits,
// 8 to a channel).
struct Colours {
  std::array<std::uint32_t, 16> attribute{};  // attribute -> pixel value
  std::array<std::uint32_t, 16> text{};       // the same for the glyphs of rows 19..25
  std::uint32_t letterbox = 0;
};

// Writes pixel rows firstRow until endRow of the 640 x 350 screen, its
// pixels through `colours` with the cursor over them. `target` points at the
// first of those rows; `pitch` is the bytes from one row to the next.
void composeScreen(const console::Screen& screen, const Colours& colours, const CursorLook& cursor,
                   int firstRow, int endRow, std::uint32_t* target, int pitch);

// composeScreen and scalePicture in one pass: writes the output pixels of
// `area` as scalePicture writes them from the composed screen, composing
// only the screen rows the area shows, each when it is needed. What a band
// of a frame does alone, beside other bands.
void scaleScreen(const console::Screen& screen, const Colours& colours, const CursorLook& cursor,
                 const Scaler& scaler, Rect area, std::uint32_t* target, int pitch);

}  // namespace devices::window
