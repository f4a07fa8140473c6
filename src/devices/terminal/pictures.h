// The terminal's pictures: the animation area as sixel or kitty images, and
// the updates that keep the images on the terminal up to date, column by
// changed column. Pure, so that it is tested without a terminal; how many
// bytes of them a frame takes is the picture pacer's (picture_pacer.h).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/screen.h"
#include "devices/terminal/capabilities.h"
#include "devices/terminal/frame_writer.h"

namespace devices::terminal {

// Deletes every kitty image of this program, and its data, without a reply.
inline constexpr std::string_view kKittyDeleteAll = "\x1b_Ga=d,d=A,q=2\x1b\\";

// ---- Pictures ----------------------------------------------------------------

// The animation area as the terminal shows it in pixels: the area's text
// rows (console/screen.h), the cells over pixel rows 0..251.
inline constexpr int kPictureRows = console::kAnimationTextRows;
inline constexpr int kPictureHeight = kPictureRows * console::kCellHeight;

// Palette indices, row by row.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;
  std::uint8_t at(int x, int y) const {
    return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                  static_cast<std::size_t>(x)];
  }
};

using Colours = std::array<console::Rgb, 16>;

// The colours that the screen's palette gives attributes 0..15.
Colours coloursOf(const console::Screen& screen);

// The most pixels of one picture: the animation area at four times its size
// each way, whatever cell size the terminal has.
inline constexpr std::size_t kMostPicturePixels =
    std::size_t{console::kScreenWidth} * kPictureHeight * 16;

// Cell columns firstColumn..lastColumn (1-based) of the animation area,
// scaled so that each cell is cellWidth x cellHeight pixels (each taken
// within 1..kMostCellPixels) and the area `rows` cells high (1..kPictureRows):
// every pixel takes the screen pixel under its centre.
Picture pictureOfColumns(const console::Screen& screen, int firstColumn, int lastColumn,
                         int cellWidth, int cellHeight, int rows = kPictureRows);

// Appends the picture as one sixel image: square pixels, a colour register
// defined for each colour the picture uses, every pixel painted, bands run
// length encoded. Drawn with its top left corner at the cursor.
void appendSixel(const Picture& picture, const Colours& colours, std::string& out);

// Appends the picture as one kitty image with the id `id` (which replaces
// any earlier image of that id), its RGB pixels compressed, scaled by the
// terminal over `columns` x `rows` cells from the cursor, which stays where
// it is; the terminal sends no reply.
void appendKitty(const Picture& picture, const Colours& colours, std::uint32_t id, int columns,
                 int rows, std::string& out);

// ---- Keeping the images up to date ------------------------------------------

// Whether a printed character shows in the animation area (text rows 1..18):
// the area is then text, as on the instruction pages, and no image covers it.
bool areaHoldsText(const console::Screen& screen);
// Whether a printed character shows in text row `row` (1-based).
bool rowHoldsText(const console::Screen& screen, int row);

// What the images on the terminal show, cell column by cell column.
struct PictureShown {
  std::array<bool, console::kTextColumns> covered{};     // an image lies over the column
  std::array<Colours, console::kTextColumns> colours{};  // the palette it was sent in
  std::vector<std::uint8_t> pixels =
      std::vector<std::uint8_t>(std::size_t{console::kScreenWidth} * kPictureHeight);  // as sent
};

// Where and how big the images are drawn.
struct PicturePlacement {
  Graphics graphics = Graphics::Sixel;  // Sixel or Kitty
  int cellWidth = 0;                    // the terminal's cell in pixels, for sixel
  int cellHeight = 0;
  int originRow = 0;  // the grid's top left cell, from the terminal's (0, 0)
  int originColumn = 0;
  int rows = kPictureRows;  // the terminal rows the area covers (RowLayout::areaRows)
};

// The id of the kitty image over cell column `column` (1-based).
inline constexpr std::uint32_t kKittyFirstId = 7300;

// Appends the images that bring the terminal from `shown` to the animation
// area of `screen`: a cell column is sent when its pixels or the palette
// changed since it was sent, or when it shows a line and no image covers it
// yet. Sixel sends runs of neighbouring columns as one image (of at most
// kMostPicturePixels, or one column), kitty one image per column (its id
// replacing the last one). Each image is drawn with
// the cursor saved and restored around it. Stops adding images once `out`
// has grown by `budget` bytes; returns whether every column is up to date.
bool appendPictureUpdate(const console::Screen& screen, const PicturePlacement& placement,
                         PictureShown& shown, std::size_t budget, std::string& out);

// Standard base64 with padding.
std::string base64(std::string_view bytes);

}  // namespace devices::terminal
