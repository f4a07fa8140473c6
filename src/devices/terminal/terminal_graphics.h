// The pure parts of the terminal's pictures, apart from the device so that
// they can be tested without a terminal: the graphics modes and how one is
// chosen from the terminal's answers, the parser of those answers, and the
// encoders that turn the animation area into sixel or kitty images. Only
// terminal.cpp and its tests include this.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/screen.h"

namespace devices::terminal {

// ---- Modes -----------------------------------------------------------------

// How the thinking lines are shown: one colour a cell, two half cells a cell
// (a left half block in two colours), or real pixels in a sixel or kitty
// image over the animation area.
enum class Graphics { Cells, Halves, Sixel, Kitty };

// The mode of an option value ("cells", "halves", "sixel", "kitty");
// nothing for any other text.
std::optional<Graphics> graphicsNamed(std::string_view name);

// What the terminal told about itself at start.
struct TerminalAnswers {
  bool kittyGraphics = false;  // the kitty graphics query was answered OK
  bool attributesAnswered = false;
  std::vector<int> attributes;  // the primary device attributes after '?'
  int cellWidth = 0;            // pixels of one cell; 0: not known
  int cellHeight = 0;
};

// The mode for a terminal that answered `answers`: `forced` when given;
// otherwise kitty images where the kitty query was answered OK, sixel where
// the attributes include 4 and the cell size is known, half cells else.
Graphics chooseGraphics(const TerminalAnswers& answers, std::optional<Graphics> forced);

// ---- Queries and their replies ---------------------------------------------

// Asked at start, in this order: the kitty graphics query (a 1 x 1 image
// that is only checked, never stored or shown), the cell size in pixels, and
// last the primary device attributes, which every terminal answers, so that
// the answers to the others are in when it arrives.
inline constexpr std::string_view kKittyQuery = "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\";
inline constexpr std::string_view kCellSizeQuery = "\x1b[16t";
inline constexpr std::string_view kAttributesQuery = "\x1b[c";

// Deletes every kitty image of this program, and its data, without a reply.
inline constexpr std::string_view kKittyDeleteAll = "\x1b_Ga=d,d=A,q=2\x1b\\";

// One reply of the terminal to a query.
struct TerminalReply {
  enum class Kind {
    KittyGraphics,     // ESC _ G ... ; message ESC \ ; `ok` when the message is OK
    DeviceAttributes,  // CSI ? n ; n ... c ; `attributes`
    CellSize,          // CSI 6 ; height ; width t ; `cellWidth`, `cellHeight`
    Other,             // any other report or control string: dropped
  };
  Kind kind = Kind::Other;
  bool ok = false;
  std::vector<int> attributes;
  int cellWidth = 0;
  int cellHeight = 0;
};

struct ParsedReply {
  enum class Status {
    NotAReply,   // the bytes begin a key (or nothing known): parse them as keys
    Incomplete,  // a reply has begun and its end has not arrived yet
    Complete,    // `consumed` bytes are the reply `reply`
  };
  Status status = Status::NotAReply;
  std::size_t consumed = 0;
  TerminalReply reply;
};

// Parses a reply from the front of `bytes` (not empty): device attributes
// (CSI ? ... c), window and cell reports (CSI 4, 6 or 8 ; ... t), and the
// control strings APC, DCS and OSC up to their terminator (ESC \, or BEL).
// No key begins like these, apart from Alt+_, Alt+P and Alt+]: a control
// string whose end has not come once `noMoreComing` says that no more bytes
// arrived in time is left to the key parser, as is one longer than any
// reply.
ParsedReply parseReply(std::string_view bytes, bool noMoreComing);

// Records what `reply` tells in `answers`.
void noteReply(const TerminalReply& reply, TerminalAnswers& answers);

// ---- Pictures ----------------------------------------------------------------

// The animation area as the terminal shows it in pixels: text rows 1..18,
// the cells over pixel rows 0..251 (the lines fill 0..250).
inline constexpr int kPictureRows = 18;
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

// Cell columns firstColumn..lastColumn (1-based) of the animation area,
// scaled so that each cell is cellWidth x cellHeight pixels: every pixel
// takes the screen pixel under its centre.
Picture pictureOfColumns(const console::Screen& screen, int firstColumn, int lastColumn,
                         int cellWidth, int cellHeight);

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

// What the images on the terminal show, cell column by cell column.
struct PictureShown {
  std::array<bool, console::kTextColumns> covered{};     // an image lies over the column
  std::array<Colours, console::kTextColumns> colours{};  // the palette it was sent in
  std::vector<std::uint8_t> pixels =
      std::vector<std::uint8_t>(console::kScreenWidth * kPictureHeight);  // as sent
};

// Where and how big the images are drawn.
struct PicturePlacement {
  Graphics graphics = Graphics::Sixel;  // Sixel or Kitty
  int cellWidth = 0;                    // the terminal's cell in pixels, for sixel
  int cellHeight = 0;
  int originRow = 0;  // the grid's top left cell, from the terminal's (0, 0)
  int originColumn = 0;
};

// The id of the kitty image over cell column `column` (1-based).
inline constexpr std::uint32_t kKittyFirstId = 7300;

// Appends the images that bring the terminal from `shown` to the animation
// area of `screen`: a cell column is sent when its pixels or the palette
// changed since it was sent, or when it shows a line and no image covers it
// yet. Sixel sends runs of neighbouring columns as one image, kitty one
// image per column (its id replacing the last one). Each image is drawn with
// the cursor saved and restored around it. Stops adding images once `out`
// has grown by `budget` bytes; returns whether every column is up to date.
bool appendPictureUpdate(const console::Screen& screen, const PicturePlacement& placement,
                         PictureShown& shown, std::size_t budget, std::string& out);

// Standard base64 with padding.
std::string base64(std::string_view bytes);

}  // namespace devices::terminal
