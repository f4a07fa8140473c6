// The screen as it looks at its own size: palette indices made pixel values,
// with the cursor drawn over them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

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

// composeScreen and scalePicture in one pass, made for one frame (its
// screen, colours and cursor, which it refers to) and the output columns of
// `columns`: writes the output pixels of any rows of those columns as
// scalePicture writes them from the composed screen, composing only the
// screen rows they show. Each screen row is scaled across straight from its
// palette indices: an index is one of 32 colours (the 16 of the attributes,
// then the 16 the text window's glyphs take), and a column's blend of two is
// looked up in a table of every pair of colours at the column's weight;
// where the columns have more weights than kMostWeights, the row is composed
// and scaled by an AcrossScaler. Any number of threads may scale rows of one
// frame at once.
class ScreenScaler {
 public:
  ScreenScaler(const console::Screen& screen, const Colours& colours, const CursorLook& cursor,
               const Scaler& scaler, Rect columns);
  // `area` has the columns the scaler was made for.
  void scale(Rect area, std::uint32_t* target, int pitch) const;

  static constexpr std::size_t kMostWeights = 4;

 private:
  static constexpr std::size_t kColours = 32;
  static constexpr std::size_t kPairs = kColours * kColours;

  // A row of colour numbers scaled across into the columns.
  void across(const std::uint8_t* index, std::uint32_t* out) const;
  // Screen row sy's pixels as colour numbers, the cursor over them, as
  // composeScreen colours them.
  void indexRow(int sy, std::array<std::uint8_t, console::kScreenWidth>& index) const;

  const console::Screen& screen_;
  const Colours& colours_;
  const CursorLook& cursor_;
  const Scaler& scaler_;
  std::vector<int> first_;           // a column's screen pixel (blended with the next)
  std::vector<std::uint8_t> table_;  // 0: no blend; else 1 + its weight's table
  std::array<std::uint32_t, kColours> colour_{};
  std::vector<std::uint32_t> pairs_;  // the tables, kPairs each
  std::optional<AcrossScaler> fallback_;
};

// One ScreenScaler made for `area` and used for it: what one area of a
// frame needs.
void scaleScreen(const console::Screen& screen, const Colours& colours, const CursorLook& cursor,
                 const Scaler& scaler, Rect area, std::uint32_t* target, int pitch);

}  // namespace devices::window
