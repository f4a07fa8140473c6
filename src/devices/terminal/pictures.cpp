/*
 * Turns the picture part of a screen into escape sequences that draw it as sixel or Kitty images,
 * resending just the columns that differ from what the terminal last got. appendPictureUpdate
 * walks the text columns from left to right, compares each with the PictureShown record, samples
 * the changed ones into a Picture, encodes it and wraps it in cursor movement. The record is
 * updated as soon as an image is appended to `out`, so the caller has to deliver those bytes, or
 * the record no longer matches the terminal. Progress between calls lives in that record alone.
 */
#include "devices/terminal/pictures.h"

#include <algorithm>
#include <optional>

#include "devices/terminal/zlib_library.h"

namespace devices::terminal {

// ============================================================================
// Pictures
// ============================================================================

Colours coloursOf(const console::Screen& screen) {
  Colours colours{};
  // The palette holds colour codes; resolving them to RGB here lets a palette change be noticed
  // later by comparing two Colours.
  for (std::size_t i = 0; i < colours.size(); ++i) {
    colours[i] = console::rgbOfColourCode(screen.palette[i]);
  }
  return colours;
}

// Samples the screen by nearest pixel. Columns count from 1 and both ends are included, so
// firstColumn must not exceed lastColumn. The whole picture height is squeezed into `rows` rows:
// fewer rows shrink the picture, they do not crop it.
Picture pictureOfColumns(const console::Screen& screen, int firstColumn, int lastColumn,
                         int cellWidth, int cellHeight, int rows) {
  // A zero or negative size becomes 1, so the divisions below have no zero divisor; the upper
  // bounds limit how much is allocated.
  cellWidth = std::clamp(cellWidth, 1, kMostCellPixels);
  cellHeight = std::clamp(cellHeight, 1, kMostCellPixels);
  rows = std::clamp(rows, 1, kPictureRows);
  Picture picture;
  int cells = lastColumn - firstColumn + 1;
  picture.width = cells * cellWidth;
  picture.height = rows * cellHeight;
  picture.pixels.resize(static_cast<std::size_t>(picture.width) *
                        static_cast<std::size_t>(picture.height));
  // The screen column and row under the centre of each pixel.
  std::vector<int> sourceX(static_cast<std::size_t>(picture.width));
  for (int x = 0; x < picture.width; ++x) {
    // Doubling both sides puts the half pixel of the centre into whole numbers. With cellWidth
    // equal to kCellWidth, x maps to itself; at twice that width, x = 0, 1, 2, 3 give 0, 0, 1, 1.
    // The min keeps the result inside the run's last column.
    sourceX[static_cast<std::size_t>(x)] =
        (firstColumn - 1) * console::kCellWidth +
        std::min((2 * x + 1) * console::kCellWidth / (2 * cellWidth),
                 cells * console::kCellWidth - 1);
  }
  std::uint8_t* out = picture.pixels.data();
  for (int y = 0; y < picture.height; ++y) {
    int sourceY = std::min((2 * y + 1) * kPictureHeight / (2 * picture.height), kPictureHeight - 1);
    for (int x = 0; x < picture.width; ++x) {
      *out++ = screen.pixel(sourceX[static_cast<std::size_t>(x)], sourceY) & 15;
    }
  }
  return picture;
}

namespace {

// A sixel character: six pixels of one column, the top one in bit 0.
char sixelOf(int bits) { return static_cast<char>(63 + bits); }

// A repeat takes at least three bytes ('!', a digit, the sixel), so it saves something from four
// equal sixels on: "!4~" against "~~~~".
void appendRun(std::string& out, char sixel, int count) {
  if (count > 3) {
    out += '!';
    out += std::to_string(count);
    out += sixel;
  } else {
    out.append(static_cast<std::size_t>(count), sixel);
  }
}

// Sixel colours are given in percent. Adding 127 before the division rounds to the nearest: 170
// gives 17127 / 255 = 67, and 255 gives 100.
int percentOf(std::uint8_t channel) { return (channel * 100 + 127) / 255; }

}  // namespace

// Writes the picture in bands six pixels high, one pass over the band for each colour in it.
// Colour 0 is painted like the others, because unpainted pixels would let an older image show
// through.
void appendSixel(const Picture& picture, const Colours& colours, std::string& out) {
  // P1 9: square pixels; P2 1: pixels not painted keep what is under them.
  out += "\x1bP9;1q\"1;1;";
  out += std::to_string(picture.width);
  out += ';';
  out += std::to_string(picture.height);
  std::array<bool, 16> used{};
  for (std::uint8_t p : picture.pixels) used[p & 15] = true;
  for (int i = 0; i < 16; ++i) {
    if (!used[static_cast<std::size_t>(i)]) continue;
    const console::Rgb& rgb = colours[static_cast<std::size_t>(i)];
    out += '#' + std::to_string(i) + ";2;" + std::to_string(percentOf(rgb.r)) + ';' +
           std::to_string(percentOf(rgb.g)) + ';' + std::to_string(percentOf(rgb.b));
  }
  std::vector<std::uint8_t> bits(static_cast<std::size_t>(picture.width));
  // '-' moves on to the next band. The last one may be shorter: at height 16 it starts at 12 and
  // has 4 rows, so bits 4 and 5 stay clear and nothing is painted below the picture.
  for (int top = 0; top < picture.height; top += 6) {
    if (top > 0) out += '-';
    int rows = std::min(6, picture.height - top);
    bool first = true;
    for (int colour = 0; colour < 16; ++colour) {
      if (!used[static_cast<std::size_t>(colour)]) continue;
      bool any = false;
      for (int x = 0; x < picture.width; ++x) {
        int b = 0;
        for (int r = 0; r < rows; ++r) {
          if (picture.at(x, top + r) == colour) b |= 1 << r;
        }
        bits[static_cast<std::size_t>(x)] = static_cast<std::uint8_t>(b);
        any = any || b != 0;
      }
      // Skipped before `first` is cleared, so a colour missing from this band costs neither a '$'
      // nor a colour selection.
      if (!any) continue;
      // Back to the band's left edge for each further colour.
      if (!first) out += '$';
      first = false;
      out += '#';
      out += std::to_string(colour);
      // Columns without this colour at the right end need not be sent.
      int end = picture.width;
      while (end > 0 && bits[static_cast<std::size_t>(end - 1)] == 0) --end;
      int x = 0;
      while (x < end) {
        int run = 1;
        while (x + run < end && bits[static_cast<std::size_t>(x) + static_cast<std::size_t>(run)] ==
                                    bits[static_cast<std::size_t>(x)]) {
          ++run;
        }
        appendRun(out, sixelOf(bits[static_cast<std::size_t>(x)]), run);
        x += run;
      }
    }
  }
  out += "\x1b\\";
}

// Three bytes become four digits of six bits each. One or two bytes left over are filled up with
// zero bits and '=': the single byte "M" (0x4D) gives digits 19 and 16, thus "TQ==".
std::string base64(std::string_view bytes) {
  static constexpr char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    std::uint32_t v = (std::uint32_t{static_cast<unsigned char>(bytes[i])} << 16) |
                      (std::uint32_t{static_cast<unsigned char>(bytes[i + 1])} << 8) |
                      static_cast<unsigned char>(bytes[i + 2]);
    out += kDigits[v >> 18];
    out += kDigits[(v >> 12) & 63];
    out += kDigits[(v >> 6) & 63];
    out += kDigits[v & 63];
  }
  std::size_t rest = bytes.size() - i;
  if (rest > 0) {
    std::uint32_t v = std::uint32_t{static_cast<unsigned char>(bytes[i])} << 16;
    if (rest == 2) v |= std::uint32_t{static_cast<unsigned char>(bytes[i + 1])} << 8;
    out += kDigits[v >> 18];
    out += kDigits[(v >> 12) & 63];
    out += rest == 2 ? kDigits[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

// Sends 24-bit RGB, deflated when zlibCompressed gives a result and plain otherwise; `o=z` must be
// present in exactly the first case. C=1 leaves the cursor where it is, and q=2 keeps the terminal
// from answering, so no reply arrives among the keys.
void appendKitty(const Picture& picture, const Colours& colours, std::uint32_t id, int columns,
                 int rows, std::string& out) {
  std::string rgb;
  rgb.reserve(picture.pixels.size() * 3);
  for (std::uint8_t p : picture.pixels) {
    const console::Rgb& c = colours[p & 15];
    rgb += static_cast<char>(c.r);
    rgb += static_cast<char>(c.g);
    rgb += static_cast<char>(c.b);
  }
  const std::optional<std::string> packed = zlibCompressed(rgb);
  const bool compressed = packed.has_value();
  std::string payload = compressed ? base64(*packed) : base64(rgb);
  // The protocol takes the data in chunks of at most 4096 bytes.
  constexpr std::size_t kChunk = 4096;
  std::string control = "a=T,f=24,";
  if (compressed) control += "o=z,";
  control += "s=" + std::to_string(picture.width) + ",v=" + std::to_string(picture.height) +
             ",i=" + std::to_string(id) + ",c=" + std::to_string(columns) +
             ",r=" + std::to_string(rows) + ",C=1,q=2";
  std::size_t at = 0;
  // The control keys go with the first chunk, and later ones carry just `m`. A payload of 5000
  // digits goes out as 4096 with m=1, then 904 with m=0; one that fits a single chunk needs no
  // `m`. Since 4096 is a multiple of four, no base64 group is split.
  do {
    std::size_t length = std::min(kChunk, payload.size() - at);
    bool more = at + length < payload.size();
    out += "\x1b_G";
    if (at == 0) {
      out += control;
      if (more) out += ",m=1";
    } else {
      out += more ? "m=1" : "m=0";
    }
    out += ';';
    out.append(payload, at, length);
    out += "\x1b\\";
    at += length;
  } while (at < payload.size());
}

// ============================================================================
// Keeping the images up to date
// ============================================================================

bool rowHoldsText(const console::Screen& screen, int row) {
  for (int column = 1; column <= console::kTextColumns; ++column) {
    const console::Cell& cell = screen.cell(row, column);
    // A printed cell with code 0, a space or 0xFF does not count as text.
    if (cell.printed && cell.ch != 0 && cell.ch != ' ' && cell.ch != 0xFF) return true;
  }
  return false;
}

bool areaHoldsText(const console::Screen& screen) {
  for (int row = 1; row <= kPictureRows; ++row) {
    if (rowHoldsText(screen, row)) return true;
  }
  return false;
}

namespace {

// The widest sixel image sent at once, in cells: small enough that a key's
// echo never waits long behind one.
constexpr int kWidestSixelRun = 10;

bool sameColours(const Colours& a, const Colours& b) {
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].r != b[i].r || a[i].g != b[i].g || a[i].b != b[i].b) return false;
  }
  return true;
}

// Compares the column's pixels with those last sent. A palette change also makes a covered column
// stale, even if the colour that changed is not used in it; a column without an image stays
// unchanged as long as its pixels are all 0.
bool columnChanged(const console::Screen& screen, const PictureShown& shown, const Colours& colours,
                   int column) {
  auto c = static_cast<std::size_t>(column - 1);
  int x0 = (column - 1) * console::kCellWidth;
  for (int y = 0; y < kPictureHeight; ++y) {
    const std::uint8_t* now = &screen.pixels[static_cast<std::size_t>(y) * console::kScreenWidth +
                                             static_cast<std::size_t>(x0)];
    const std::uint8_t* sent = &shown.pixels[static_cast<std::size_t>(y) * console::kScreenWidth +
                                             static_cast<std::size_t>(x0)];
    for (int x = 0; x < console::kCellWidth; ++x) {
      // Where no image lies, the cells show the background.
      if (shown.covered[c] ? now[x] != sent[x] : now[x] != 0) return true;
    }
  }
  return shown.covered[c] && !sameColours(shown.colours[c], colours);
}

// Pixels, colours and the covered flag are recorded together, so columnChanged is false for this
// column until the screen changes again.
void noteSent(const console::Screen& screen, PictureShown& shown, const Colours& colours,
              int column) {
  auto c = static_cast<std::size_t>(column - 1);
  shown.covered[c] = true;
  shown.colours[c] = colours;
  int x0 = (column - 1) * console::kCellWidth;
  for (int y = 0; y < kPictureHeight; ++y) {
    auto at = static_cast<std::size_t>(y) * console::kScreenWidth + static_cast<std::size_t>(x0);
    std::copy_n(&screen.pixels[at], console::kCellWidth, &shown.pixels[at]);
  }
}

void appendPlaced(std::string& out, const PicturePlacement& placement, int column,
                  const std::string& image) {
  // Saves the cursor, moves it to the image's cell and restores it after the image. The literal is
  // split because "\x1b7" would be read as one longer hex escape. The origin counts from 0 and
  // `column` from 1, so only the row needs the + 1.
  out +=
      "\x1b"
      "7\x1b[";
  out += std::to_string(placement.originRow + 1);
  out += ';';
  out += std::to_string(placement.originColumn + column);
  out += 'H';
  out += image;
  out +=
      "\x1b"
      "8";
}

}  // namespace

// Returns true once every column is up to date, false when the budget ran out with a changed
// column left. Calling again with the same `shown` carries on: the scan restarts at column 1, but
// columns already sent compare as unchanged and are skipped.
bool appendPictureUpdate(const console::Screen& screen, const PicturePlacement& placement,
                         PictureShown& shown, std::size_t budget, std::string& out) {
  const Colours colours = coloursOf(screen);
  const std::size_t start = out.size();
  // The widest run whose picture stays within kMostPicturePixels.
  const std::size_t columnPixels =
      static_cast<std::size_t>(std::clamp(placement.rows, 1, kPictureRows)) *
      static_cast<std::size_t>(std::clamp(placement.cellWidth, 1, kMostCellPixels)) *
      static_cast<std::size_t>(std::clamp(placement.cellHeight, 1, kMostCellPixels));
  // Uses the same clamped sizes as pictureOfColumns, so the estimate matches the picture made
  // there and the divisor is at least 1.
  const int widestRun = static_cast<int>(std::clamp<std::size_t>(
      kMostPicturePixels / columnPixels, 1, static_cast<std::size_t>(kWidestSixelRun)));
  std::string image;
  int column = 1;
  while (column <= console::kTextColumns) {
    if (!columnChanged(screen, shown, colours, column)) {
      ++column;
      continue;
    }
    // Tested before an image is made, not after, so a batch can run past the budget by its last
    // image. With a budget of 2048 and 1500 bytes appended, one more image still goes out.
    if (out.size() - start >= budget) return false;
    int last = column;
    if (placement.graphics == Graphics::Sixel) {
      // Neighbouring changed columns share one image; the first unchanged column ends the run.
      while (last < console::kTextColumns && last - column + 1 < widestRun &&
             columnChanged(screen, shown, colours, last + 1)) {
        ++last;
      }
    }
    image.clear();
    if (placement.graphics == Graphics::Kitty) {
      // The terminal scales the screen's own pixels over the cell.
      Picture picture =
          pictureOfColumns(screen, column, column, console::kCellWidth, console::kCellHeight);
      // Each column has an id of its own, so sending it again replaces that column's earlier image
      // and leaves the others alone.
      appendKitty(picture, colours, kKittyFirstId + static_cast<std::uint32_t>(column), 1,
                  std::clamp(placement.rows, 1, kPictureRows), image);
    } else {
      // A run narrowed until it fits the budget, down to one column: a slow
      // terminal gets its images in small pieces.
      for (;;) {
        Picture picture = pictureOfColumns(screen, column, last, placement.cellWidth,
                                           placement.cellHeight, placement.rows);
        image.clear();
        appendSixel(picture, colours, image);
        if (image.size() <= budget || last == column) break;
        // Halves the distance to the first column and encodes again: a run from 1 to 10 is tried
        // with ends 10, 5, 3, 2 and 1. A single column is sent even if it is larger than the
        // budget, or it could never go out.
        last = column + (last - column) / 2;
      }
    }
    appendPlaced(out, placement, column, image);
    // Marks just the columns that stayed in the run; those cut off by narrowing still count as
    // changed and start the next image.
    for (int c = column; c <= last; ++c) noteSent(screen, shown, colours, c);
    column = last + 1;
  }
  return true;
}

}  // namespace devices::terminal
