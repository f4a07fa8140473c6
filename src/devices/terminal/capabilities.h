// What the terminal can show, and how the device finds out: the graphics
// modes and how one is chosen, the queries asked at start, the parser of the
// terminal's replies to them, and whether the terminal has a title. Pure, so
// that it is tested without a terminal.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace devices::terminal {

// ---- Modes -----------------------------------------------------------------

// How the thinking lines are shown: one colour a cell, two half cells a cell
// (a left half block in two colours), or real pixels in a sixel or kitty
// image over the animation area.
enum class Graphics { Cells, Halves, Sixel, Kitty };

// The mode of an option value ("cells", "halves", "sixel", "kitty");
// nothing for any other text.
std::optional<Graphics> graphicsNamed(std::string_view name);

// The cell sizes real terminals use, in pixels a side: a cell size that a
// terminal reports beyond them (or a window size that would make one) is
// taken as no answer.
inline constexpr int kMostCellPixels = 256;

// Whether `width` x `height` pixels is a cell size to take: 1 to
// kMostCellPixels a side.
constexpr bool isCellSize(int width, int height) {
  return width >= 1 && width <= kMostCellPixels && height >= 1 && height <= kMostCellPixels;
}

// What the terminal told about itself at start.
struct TerminalAnswers {
  bool kittyGraphics = false;  // the kitty graphics query was answered OK
  bool attributesAnswered = false;
  std::vector<int> attributes;  // the primary device attributes after '?'
  int cellWidth = 0;            // pixels of one cell (isCellSize); 0: not known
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
    Unended,     // `consumed` bytes are a control string whose end has not come
                 // (once noMoreComing) or that is longer than any reply: no
                 // reply, and no keys either
  };
  Status status = Status::NotAReply;
  std::size_t consumed = 0;
  TerminalReply reply;
};

// No reply this program asks for is longer; a control string that runs on
// past it is not one.
inline constexpr std::size_t kLongestReply = 4096;

// Parses a reply from the front of `bytes` (not empty): device attributes
// (CSI ? ... c), window and cell reports (CSI 4, 6 or 8 ; ... t), and the
// control strings APC, DCS and OSC up to their terminator (ESC \, or BEL).
// No key begins like these, apart from Alt+_, Alt+P and Alt+]: their
// introducer alone is left to the key parser once `noMoreComing` says that
// no more bytes arrived in time, as is a control string that another escape
// sequence breaks off, and an unfinished CSI that is no private report (CSI
// ? or CSI >). A control string with a byte after its introducer, or a
// private report, whose end has not come by then, or that runs on past the
// longest reply (kLongestReply), is Unended.
ParsedReply parseReply(std::string_view bytes, bool noMoreComing);

// Records what `reply` tells in `answers`.
void noteReply(const TerminalReply& reply, TerminalAnswers& answers);

// ---- The title ---------------------------------------------------------------

// Whether TERM (null when unset) names the Linux console: linux, or one of
// its variants linux-*.
bool isLinuxConsole(const char* term);

// Why a terminal whose TERM is `term` (null when unset) cannot show the
// screen, in a few words for a message ("TERM is dumb"); empty when it can.
// TERM unset, empty or "dumb", as an editor's shell buffer has it, names one
// that takes no escape sequences.
std::string unfitTerminal(const char* term);

// Whether the terminal named by TERM (null when unset) has a title that an
// OSC 2 sequence sets: every one but the Linux console, which has none and
// would show the rest of such a sequence as text, and a dumb terminal.
bool hasTitle(const char* term);

// The sequence that shows titleFor(muted) as the terminal's title.
std::string titleSequence(bool muted);

}  // namespace devices::terminal
