// The console's screen model: 640 x 350 palette indices, the 80 x 25 text grid
// laid over the same pixels, the 16-entry palette and the cursor.
//
// Devices read it to show it; only the console writes it. Every change bumps
// a version number, so that a device can redraw just what it has not shown yet
// without the console having to know what any device has presented.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace console {

inline constexpr int kScreenWidth = 640;
inline constexpr int kScreenHeight = 350;
inline constexpr int kTextRows = 25;
inline constexpr int kTextColumns = 80;
inline constexpr int kCellWidth = 8;
inline constexpr int kCellHeight = 14;

// The default colour codes of attributes 0..15 (six-bit EGA colours).
inline constexpr std::array<std::uint8_t, 16> kDefaultPalette = {0,  1,  2,  3,  4,  5,  20, 7,
                                                                 56, 57, 58, 59, 60, 61, 62, 63};

struct Rgb {
  std::uint8_t r, g, b;
};

// Bits 0..2 add two thirds of blue, green, red; bits 3..5 add one third.
constexpr Rgb rgbOfColourCode(int code) {
  auto channel = [code](int twoThirdsBit, int oneThirdBit) {
    return static_cast<std::uint8_t>(((code >> twoThirdsBit) & 1) * 0xAA +
                                     ((code >> oneThirdBit) & 1) * 0x55);
  };
  return Rgb{channel(2, 5), channel(1, 4), channel(0, 3)};
}

// One text cell. `ch` is a code page byte; a cell that nothing was printed in
// since it was last cleared has `printed` false. `lineAttribute` is the
// attribute of the thinking line drawn last through the cell's pixels (0 when
// none), which lets a device without pixels show the animation as cells;
// `halfLineAttributes` are the same for the cell's left four pixel columns
// and its right four, for a device that shows half cells.
struct Cell {
  std::uint8_t ch = ' ';
  std::uint8_t attribute = 0;
  std::uint8_t lineAttribute = 0;
  bool printed = false;
  std::array<std::uint8_t, 2> halfLineAttributes{};
};

// The animation area, the one place its bounds are defined: the thinking
// lines fill pixel rows 0..250, inside text rows 1..18, just above the
// conversation's text window. A front end that shows the area as a picture
// shows those text rows.
inline constexpr int kAnimationTopPixelRow = 0;
inline constexpr int kAnimationBottomPixelRow = 250;
inline constexpr int kAnimationTextRows = 18;
static_assert(kAnimationBottomPixelRow < kAnimationTextRows * kCellHeight,
              "the lines stay inside the area's text rows");

// The first text row (and pixel row) of the conversation's text window,
// whose glyphs take their colours from the screen's `textPalette`: the row
// below the animation area.
inline constexpr int kTextPaletteRow = kAnimationTextRows + 1;
inline constexpr int kTextPalettePixelRow = (kTextPaletteRow - 1) * kCellHeight;  // 252

struct Screen {
  // Attributes, kScreenWidth x kScreenHeight; none at all on the screen of a
  // console that draws no pixels.
  std::vector<std::uint8_t> pixels =
      std::vector<std::uint8_t>(static_cast<std::size_t>(kScreenWidth * kScreenHeight));
  std::array<Cell, std::size_t{kTextRows} * kTextColumns> cells{};
  // Colour codes 0..63 of attributes 0..15. `palette` colours every pixel
  // but one kind: the glyphs (the non-zero pixels) of text rows 19..25,
  // which take `textPalette`. The two differ only in a calm run, where the
  // celebration recolours the text alone, and that seldom.
  std::array<std::uint8_t, 16> palette = kDefaultPalette;
  std::array<std::uint8_t, 16> textPalette = kDefaultPalette;

  // Where the next typed or printed character appears (1-based), and whether
  // the user is typing a line there (the device then shows a cursor).
  int cursorRow = 1;
  int cursorColumn = 1;
  bool typing = false;

  // Change counters: rowVersion[r] covers text row r+1, its cells and its 14
  // pixel rows; the others cover the palette and the cursor.
  std::array<std::uint64_t, kTextRows> rowVersion{};
  std::uint64_t paletteVersion = 0;
  std::uint64_t cursorVersion = 0;

  const Cell& cell(int row, int column) const {
    return cells[static_cast<std::size_t>(row - 1) * kTextColumns +
                 static_cast<std::size_t>(column - 1)];
  }
  std::uint8_t pixel(int x, int y) const {
    return pixels[static_cast<std::size_t>(y) * kScreenWidth + static_cast<std::size_t>(x)];
  }
};

}  // namespace console
