#include "devices/window/compose.h"

#include <algorithm>
#include <cstddef>

#include "devices/window/geometry.h"

namespace devices::window {

void composeScreen(const console::Screen& screen, const Colours& colours, const CursorLook& cursor,
                   int firstRow, int endRow, std::uint32_t* target, int pitch) {
  Rect cursorCell = cellRect(cursor.row, cursor.column);
  int cursorTop = cursorCell.y + kCursorTop;
  std::uint32_t cursorColour = colours.attribute[static_cast<std::size_t>(cursor.attribute & 0x0F)];
  for (int y = firstRow; y < endRow; ++y) {
    auto* out = reinterpret_cast<std::uint32_t*>(reinterpret_cast<std::uint8_t*>(target) +
                                                 static_cast<std::ptrdiff_t>(y - firstRow) * pitch);
    const std::uint8_t* in =
        screen.pixels.data() + static_cast<std::size_t>(y) * console::kScreenWidth;
    // The text window's glyphs have colours of their own (the background
    // does not); they differ only in a calm run.
    std::array<std::uint32_t, 16> look =
        y >= console::kTextPalettePixelRow ? colours.text : colours.attribute;
    look[0] = colours.attribute[0];
    for (int x = 0; x < console::kScreenWidth; ++x) out[x] = look[in[x] & 0x0F];
    if (cursor.visible && y >= cursorTop && y < cursorTop + kCursorLines) {
      std::fill(out + cursorCell.x, out + cursorCell.x + cursorCell.w, cursorColour);
    }
  }
}

void scaleScreen(const console::Screen& screen, const Colours& colours, const CursorLook& cursor,
                 const Scaler& scaler, Rect area, std::uint32_t* target, int pitch) {
  std::array<std::uint32_t, console::kScreenWidth> row;
  scaleRows(
      [&](int sy) {
        composeScreen(screen, colours, cursor, sy, sy + 1, row.data(), console::kScreenWidth * 4);
        return row.data();
      },
      scaler, colours.letterbox, area, target, pitch);
}

}  // namespace devices::window
