#include "devices/terminal/terminal.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <iterator>
#include <limits>

#include "console/codepage.h"
#include "console/keys.h"
#include "console/paste.h"
#include "devices/shared/signals.h"
#include "devices/shared/steady_clock.h"
#include "devices/terminal/terminal_graphics.h"
#include "devices/terminal/terminal_parts.h"

namespace devices {

namespace terminal {

using console::InputEvent;
using namespace console::keys;

// ============================================================================
// Keys
// ============================================================================

namespace {

ParsedInput takes(std::size_t consumed, const InputEvent& event) {
  ParsedInput parsed;
  parsed.consumed = consumed;
  parsed.event = event;
  return parsed;
}

ParsedInput takesKey(std::size_t consumed, std::uint8_t code) {
  if (code == kScanF8) {
    // F8 belongs to the front end: it mutes, and the program never sees it.
    ParsedInput parsed;
    parsed.consumed = consumed;
    parsed.toggleMute = true;
    return parsed;
  }
  return takes(consumed, InputEvent::key(code));
}

ParsedInput ignores(std::size_t consumed) {
  ParsedInput parsed;
  parsed.consumed = consumed;
  return parsed;
}

// Final bytes of CSI and SS3 sequences without a number:
//   final  key
constexpr struct {
  char final;
  std::uint8_t code;
} kLetterKeys[] = {
    {'A', kScanUp},  {'B', kScanDown}, {'C', kScanRight},  {'D', kScanLeft},   {'H', kScanHome},
    {'F', kScanEnd}, {'P', kScanF1},   {'Q', kScanF1 + 1}, {'R', kScanF1 + 2}, {'S', kScanF1 + 3},
};

// The numbers of CSI n ~ sequences (VT220 and xterm):
//   number  key
constexpr struct {
  int number;
  std::uint8_t code;
} kTildeKeys[] = {
    {1, kScanHome},     {2, kScanInsert},  {3, kScanDelete},  {4, kScanEnd},     {5, kScanPageUp},
    {6, kScanPageDown}, {7, kScanHome},    {8, kScanEnd},     {11, kScanF1},     {12, kScanF1 + 1},
    {13, kScanF1 + 2},  {14, kScanF1 + 3}, {15, kScanF1 + 4}, {17, kScanF1 + 5}, {18, kScanF1 + 6},
    {19, kScanF1 + 7},  {20, kScanF1 + 8}, {21, kScanF1 + 9}, {23, kScanF11},    {24, kScanF12},
};

// A CSI sequence longer than this is no key; it is dropped.
constexpr std::size_t kLongestSequence = 32;

std::optional<std::uint8_t> letterKey(char final) {
  for (const auto& key : kLetterKeys) {
    if (key.final == final) return key.code;
  }
  return std::nullopt;
}

ParsedInput parseCsi(std::string_view bytes, bool noMoreComing) {
  // bytes starts with ESC [. The Linux console sends F1..F5 as ESC [ [ A..E.
  if (bytes.size() >= 3 && bytes[2] == '[') {
    if (bytes.size() == 3) {
      return noMoreComing ? takesKey(1, kScanEscape) : ParsedInput{};
    }
    char letter = bytes[3];
    if (letter >= 'A' && letter <= 'E') {
      return takesKey(4, static_cast<std::uint8_t>(kScanF1 + (letter - 'A')));
    }
    return ignores(4);
  }
  // Parameter bytes 0x30..0x3F, intermediate bytes 0x20..0x2F, one final
  // byte 0x40..0x7E.
  std::size_t i = 2;
  while (i < bytes.size()) {
    auto b = static_cast<unsigned char>(bytes[i]);
    if (b >= 0x40 && b <= 0x7E) break;
    if (b < 0x20 || b > 0x3F) return ignores(i);  // broken off: drop what came
    ++i;
  }
  if (i == bytes.size()) {
    if (i > kLongestSequence) return ignores(i);
    // A lone ESC [ is Alt+[ or the Escape key followed by [.
    return noMoreComing ? takesKey(1, kScanEscape) : ParsedInput{};
  }
  char final = bytes[i];
  std::size_t consumed = i + 1;
  std::string_view params = bytes.substr(2, i - 2);
  if (final == '~') {
    // The first number names the key; a modifier may follow after ';'.
    int number = 0;
    for (char c : params) {
      if (c < '0' || c > '9') break;
      number = std::min(number * 10 + (c - '0'), 1000);
    }
    for (const auto& key : kTildeKeys) {
      if (key.number == number) return takesKey(consumed, key.code);
    }
    if (number == 200) {
      ParsedInput parsed = ignores(consumed);
      parsed.pasteStarts = true;
      return parsed;
    }
    return ignores(consumed);
  }
  // Modified arrows arrive as ESC [ 1 ; 5 A and the like: the letter counts.
  if (params.find_first_not_of("0123456789;") == std::string_view::npos) {
    if (std::optional<std::uint8_t> code = letterKey(final)) return takesKey(consumed, *code);
  }
  return ignores(consumed);
}

std::size_t utf8Length(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 1;  // ASCII, or a byte that cannot begin a sequence
}

// An escape sequence, or the Escape key: bytes begins with ESC.
ParsedInput parseEscape(std::string_view bytes, bool noMoreComing) {
  if (bytes.size() == 1) return noMoreComing ? takesKey(1, kScanEscape) : ParsedInput{};
  char b1 = bytes[1];
  if (b1 == '[') return parseCsi(bytes, noMoreComing);
  if (b1 == 'O') {
    // SS3: F1..F4 and the cursor keys in application mode.
    if (bytes.size() == 2) return noMoreComing ? takesKey(1, kScanEscape) : ParsedInput{};
    if (std::optional<std::uint8_t> code = letterKey(bytes[2])) return takesKey(3, *code);
    return ignores(3);
  }
  // ESC before anything else (Alt+key, or two presses of Escape): the
  // Escape key, and the next byte is a key of its own.
  return takesKey(1, kScanEscape);
}

// The control bytes that are keys: Ctrl+C, Ctrl+Z, the line ends, Tab and
// the two backspaces; nothing for any other first byte.
std::optional<ParsedInput> parseControl(std::string_view bytes) {
  switch (bytes[0]) {
    case 0x03:
      return takes(1, InputEvent::quit(kInterruptStatus));
    case 0x1A: {
      ParsedInput parsed;
      parsed.consumed = 1;
      parsed.suspend = true;
      return parsed;
    }
    case '\r':
      // A pasted CR LF is one line end.
      return takes(bytes.size() >= 2 && bytes[1] == '\n' ? 2 : 1, InputEvent::enter());
    case '\n':
      return takes(1, InputEvent::enter());
    case '\t':
      return takesKey(1, kScanTab);
    case 0x7F:
    case 0x08:
      return takes(1, InputEvent::backspace());
    default:
      return std::nullopt;
  }
}

// One typed character in UTF-8, mapped to the code page.
ParsedInput parseText(std::string_view bytes, bool noMoreComing) {
  std::size_t length = utf8Length(static_cast<unsigned char>(bytes[0]));
  if (bytes.size() < length) {
    // The rest of the character may still be on its way, unless a byte that
    // cannot continue it is already here.
    bool continues = true;
    for (std::size_t i = 1; i < bytes.size(); ++i) {
      if ((static_cast<unsigned char>(bytes[i]) & 0xC0) != 0x80) continues = false;
    }
    // A character cut short is one refused key, not one per byte.
    if (continues) return noMoreComing ? takes(bytes.size(), InputEvent::refused()) : ParsedInput{};
  }
  std::string_view rest = bytes;
  std::optional<char32_t> codePoint = console::decodeUtf8(rest);
  std::size_t consumed = std::max<std::size_t>(1, bytes.size() - rest.size());
  std::optional<std::uint8_t> byte = codePoint ? console::fromUnicode(*codePoint) : std::nullopt;
  return takes(consumed, byte ? InputEvent::character(*byte) : InputEvent::refused());
}

}  // namespace

ParsedInput parseInput(std::string_view bytes, bool noMoreComing) {
  if (bytes[0] == '\x1b') return parseEscape(bytes, noMoreComing);
  if (std::optional<ParsedInput> control = parseControl(bytes)) return *control;
  return parseText(bytes, noMoreComing);
}

// ============================================================================
// Colours
// ============================================================================

ColourMode colourModeFor(const char* colorTerm) {
  if (colorTerm != nullptr &&
      (std::strcmp(colorTerm, "truecolor") == 0 || std::strcmp(colorTerm, "24bit") == 0)) {
    return ColourMode::TrueColour;
  }
  return ColourMode::Palette256;
}

bool hasTitle(const char* term) {
  if (term == nullptr || *term == '\0') return false;
  std::string_view name = term;
  return name != "dumb" && name.substr(0, 5) != "linux";
}

std::string titleSequence(bool muted) {
  std::string sequence = "\x1b]2;";
  sequence += titleFor(muted);
  sequence += "\x1b\\";
  return sequence;
}

int nearest256(console::Rgb rgb) {
  // The cube's six levels per channel, and the grey ramp 8, 18, ..., 238.
  static constexpr int kLevels[6] = {0, 95, 135, 175, 215, 255};
  auto nearestLevel = [](int value) {
    int best = 0;
    for (int i = 1; i < 6; ++i) {
      if (std::abs(kLevels[i] - value) < std::abs(kLevels[best] - value)) best = i;
    }
    return best;
  };
  auto distance = [&rgb](int r, int g, int b) {
    int dr = r - rgb.r;
    int dg = g - rgb.g;
    int db = b - rgb.b;
    return dr * dr + dg * dg + db * db;
  };
  int ri = nearestLevel(rgb.r);
  int gi = nearestLevel(rgb.g);
  int bi = nearestLevel(rgb.b);
  int best = 16 + 36 * ri + 6 * gi + bi;
  int bestDistance = distance(kLevels[ri], kLevels[gi], kLevels[bi]);
  for (int i = 0; i < 24; ++i) {
    int grey = 8 + 10 * i;
    int d = distance(grey, grey, grey);
    if (d < bestDistance) {
      bestDistance = d;
      best = 232 + i;
    }
  }
  return best;
}

// ============================================================================
// Frames
// ============================================================================

namespace {

using ColourTable = std::array<std::uint32_t, 16>;

ColourTable coloursOf(const std::array<std::uint8_t, 16>& palette, ColourMode mode) {
  ColourTable table{};
  for (std::size_t i = 0; i < table.size(); ++i) {
    console::Rgb rgb = console::rgbOfColourCode(palette[i]);
    table[i] = mode == ColourMode::TrueColour
                   ? (std::uint32_t{rgb.r} << 16) | (std::uint32_t{rgb.g} << 8) | rgb.b
                   : static_cast<std::uint32_t>(nearest256(rgb));
  }
  return table;
}

// `glyphs` colours a printed character; `colours` everything else.
ShownCell lookOf(const console::Cell& cell, const ColourTable& colours, const ColourTable& glyphs,
                 LineStyle style) {
  ShownCell look;
  std::uint32_t background = colours[0];
  auto lineColour = [&](std::uint8_t attribute) {
    return attribute != 0 ? colours[attribute & 15] : background;
  };
  if (cell.printed) {
    char32_t glyph = cell.ch == 0 ? U' ' : console::unicodeOf(cell.ch);
    look.glyph = glyph;
    look.fg = glyphs[cell.attribute & 15];
    look.bg = background;
  } else if (style == LineStyle::Halves) {
    std::uint32_t left = lineColour(cell.halfLineAttributes[0]);
    std::uint32_t right = lineColour(cell.halfLineAttributes[1]);
    look.bg = right;
    if (left != right) {
      look.glyph = U'\u258C';  // left half block
      look.fg = left;
    }
  } else {
    look.bg = lineColour(cell.lineAttribute);
  }
  if (look.glyph == U' ') look.fg = look.bg;
  return look;
}

void appendNumber(std::string& out, std::uint32_t n) { out += std::to_string(n); }

void appendCursorTo(std::string& out, int row, int column) {
  out += "\x1b[";
  appendNumber(out, static_cast<std::uint32_t>(row));
  out += ';';
  appendNumber(out, static_cast<std::uint32_t>(column));
  out += 'H';
}

void appendColour(std::string& out, bool foreground, std::uint32_t colour, ColourMode mode) {
  out += foreground ? "38;" : "48;";
  if (mode == ColourMode::TrueColour) {
    out += "2;";
    appendNumber(out, colour >> 16);
    out += ';';
    appendNumber(out, (colour >> 8) & 0xFF);
    out += ';';
    appendNumber(out, colour & 0xFF);
  } else {
    out += "5;";
    appendNumber(out, colour);
  }
}

}  // namespace

ShownCell cellLook(const console::Screen& screen, int row, int column, ColourMode mode,
                   LineStyle style) {
  return lookOf(
      screen.cell(row, column), coloursOf(screen.palette, mode),
      coloursOf(row >= console::kTextPaletteRow ? screen.textPalette : screen.palette, mode),
      style);
}

bool needsFrame(const console::Screen& screen, const Shown& shown) {
  if (!shown.valid || shown.paletteVersion != screen.paletteVersion) return true;
  if (shown.rowVersion != screen.rowVersion) return true;
  if (shown.cursorVisible != screen.typing) return true;
  return screen.typing &&
         (shown.cursorRow != screen.cursorRow || shown.cursorColumn != screen.cursorColumn);
}

void renderFrame(const console::Screen& screen, ColourMode mode, Shown& shown, std::string& out,
                 LineStyle style) {
  const ColourTable colours = coloursOf(screen.palette, mode);
  const ColourTable textColours = coloursOf(screen.textPalette, mode);
  const bool margin = shown.originRow > 0 || shown.originColumn > 0;
  // The margin around the grid is the background colour, and follows it.
  const bool wasValid = shown.valid && !(margin && shown.clearedTo != colours[0]);
  const bool everyRow = !wasValid || shown.paletteVersion != screen.paletteVersion;

  std::string cells;
  // The terminal is cleared to the grid's background, and every cell is
  // written after it all the same.
  if (!wasValid) {
    cells += "\x1b[0m\x1b[";
    appendColour(cells, false, colours[0], mode);
    cells += "m\x1b[2J";
    shown.clearedTo = colours[0];
    ++shown.clears;
  }
  int atRow = 0;  // where the terminal's cursor stands in the grid; 0: not known
  int atColumn = 0;
  std::optional<std::uint32_t> fg;  // the colours in effect; nothing: not known
  std::optional<std::uint32_t> bg = wasValid ? std::nullopt : std::optional(colours[0]);
  for (int r = 1; r <= console::kTextRows; ++r) {
    auto ri = static_cast<std::size_t>(r - 1);
    if (!everyRow && shown.rowVersion[ri] == screen.rowVersion[ri]) continue;
    shown.rowVersion[ri] = screen.rowVersion[ri];
    for (int c = 1; c <= console::kTextColumns; ++c) {
      ShownCell want = lookOf(screen.cell(r, c), colours,
                              r >= console::kTextPaletteRow ? textColours : colours, style);
      ShownCell& have = shown.cells[ri * console::kTextColumns + static_cast<std::size_t>(c - 1)];
      if (wasValid && have == want) continue;
      have = want;
      if (atRow != r || atColumn != c) {
        appendCursorTo(cells, shown.originRow + r, shown.originColumn + c);
      }
      bool setBg = bg != want.bg;
      bool setFg = want.glyph != U' ' && fg != want.fg;
      if (setBg || setFg) {
        cells += "\x1b[";
        if (setBg) appendColour(cells, false, want.bg, mode);
        if (setBg && setFg) cells += ';';
        if (setFg) appendColour(cells, true, want.fg, mode);
        cells += 'm';
        if (setBg) bg = want.bg;
        if (setFg) fg = want.fg;
      }
      console::appendUtf8(cells, want.glyph);
      atRow = r;
      atColumn = c + 1;
      // After the last column the terminal's cursor position is not to be
      // trusted (autowrap off or pending wrap): place it again.
      if (atColumn > console::kTextColumns) atRow = 0;
    }
  }
  shown.paletteVersion = screen.paletteVersion;
  shown.valid = true;

  int row = std::clamp(screen.cursorRow, 1, console::kTextRows);
  int column = std::clamp(screen.cursorColumn, 1, console::kTextColumns);
  bool visible = wasValid && shown.cursorVisible;
  if (!wasValid) {
    out += "\x1b[?25l";
  } else if (visible && !cells.empty()) {
    // A cursor that jumps along with every written cell flickers.
    out += "\x1b[?25l";
    visible = false;
  }
  out += cells;
  if (screen.typing) {
    if (!visible || !cells.empty() || row != shown.cursorRow || column != shown.cursorColumn) {
      appendCursorTo(out, shown.originRow + row, shown.originColumn + column);
    }
    if (!visible) out += "\x1b[?25h";
  } else if (visible) {
    out += "\x1b[?25l";
  }
  shown.cursorVisible = screen.typing;
  shown.cursorRow = row;
  shown.cursorColumn = column;
}

std::string sizeRequest(int columns, int rows) {
  return "Please make the terminal at least " + std::to_string(console::kTextColumns) + " x " +
         std::to_string(console::kTextRows) + " (now " + std::to_string(columns) + " x " +
         std::to_string(rows) + ").";
}

// ============================================================================
// Signals
// ============================================================================

namespace {

// The self-pipe of the open terminal device, for the signals it handles in
// its wait. A handler takes no argument, so this is its only way to reach
// the device; it is -1 while no terminal device is open. The signals that end
// the run are handled apart from the device (devices/signals.h), which puts
// the terminal back with what the device leaves it.
constinit std::atomic<int> wakeFd{-1};

// Leaves the alternate screen with the cursor shown, the colours reset and
// pasted text no longer bracketed, and puts the title from before back from
// the terminal's title stack.
#define BRINTLE_LEAVE "\x1b[?2004l\x1b[0m\x1b[?7h\x1b[?25h\x1b[?1049l\x1b[23;0t"
// Deletes the images before that: the kitty ones by their ids, the sixel ones
// by clearing the screen they are drawn on.
#define BRINTLE_PICTURES_OFF "\x1b_Ga=d,d=A,q=2\x1b\\\x1b[0m\x1b[2J"
// A signal may come in the middle of a sequence the device is writing: on
// the way out by a signal, a CAN cancels that sequence first.
#define BRINTLE_CANCEL "\x18"
constexpr char kLeaveSequence[] = BRINTLE_LEAVE;
constexpr char kPicturesOffSequence[] = BRINTLE_PICTURES_OFF;
constexpr char kLeaveOnSignal[] = BRINTLE_CANCEL BRINTLE_LEAVE;
constexpr char kLeaveWithPicturesOnSignal[] = BRINTLE_CANCEL BRINTLE_PICTURES_OFF BRINTLE_LEAVE;
#undef BRINTLE_LEAVE
#undef BRINTLE_PICTURES_OFF
#undef BRINTLE_CANCEL
// The title saved on the terminal's title stack, alternate screen, no
// autowrap, cursor hidden, cleared; pasted text bracketed, so that it is told
// apart from keys.
constexpr char kEnterSequence[] =
    "\x1b[22;0t\x1b[?1049h\x1b[?7l\x1b[?25l\x1b[0m\x1b[H\x1b[2J\x1b[?2004h";

// Signals that the device handles in its wait, through the self-pipe.
constexpr int kWakeSignals[] = {SIGTSTP, SIGCONT, SIGWINCH};

extern "C" void onWakeSignal(int signal) {
  int savedErrno = errno;
  int fd = wakeFd.load();
  if (fd >= 0) {
    auto byte = static_cast<unsigned char>(signal);
    ssize_t written = ::write(fd, &byte, 1);  // a full pipe already holds a wake-up
    (void)written;
  }
  errno = savedErrno;
}

}  // namespace

// ============================================================================
// The device
// ============================================================================

namespace {

constexpr double kFrameInterval = 1.0 / 60.0;
// How long an ESC waits for the rest of a sequence before it counts as the
// Escape key on its own.
constexpr double kEscapeWait = 0.05;
constexpr std::size_t kReadChunk = 4096;
// The most keys kept while the terminal is too small for the grid, as many
// as the console's key buffer holds; later ones are dropped.
constexpr std::size_t kMostKeptKeys = 4096;
// How long the start waits for the terminal's answers to its queries; only a
// terminal that answers none of them makes it wait this long. Answers that
// come later (a slow link) still make the choice when they come.
constexpr double kAnswerWait = 0.3;
// The image bytes written in one frame at most: from a start at the most,
// halved whenever a frame's write had to wait for the terminal or its answer
// came later than a frame (it reads slower than that, and a key's echo would
// queue behind the images), grown by a quarter after every answer within a
// frame.
constexpr std::size_t kPictureBudgetMost = 32 * 1024;
constexpr std::size_t kPictureBudgetLeast = 2 * 1024;
// A write that takes longer than this waited for the terminal.
constexpr double kPictureWriteWait = 0.002;
// Image bytes go out one batch at a time: each batch ends with the device
// attributes request, and the next waits for its answer, which the terminal
// sends once it has read (and drawn) the batch. So at most one batch lies in
// the link's buffers ahead of a key's echo, however slow the link. A batch
// answered later than a frame halves the budget. A terminal that does not
// answer within this time gets the next batch anyway.
constexpr double kPictureAnswerWait = 0.5;

termios rawModeOf(termios modes) {
  modes.c_iflag &=
      ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  modes.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  // ISIG off: Ctrl+C and Ctrl+Z arrive as bytes and are handled here.
  modes.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  modes.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  modes.c_cflag |= CS8;
  modes.c_cc[VMIN] = 1;
  modes.c_cc[VTIME] = 0;
  return modes;
}

class TerminalDevice final : public console::Device {
 public:
  TerminalDevice(int inFd, int outFd, SoundOut& sound, ColourMode mode,
                 std::optional<Graphics> graphics, bool titles, const termios& saved, int wakeRead,
                 int wakeWrite)
      : inFd_(inFd),
        outFd_(outFd),
        sound_(sound),
        mode_(mode),
        forcedGraphics_(graphics),
        titles_(titles),
        saved_(saved),
        wakeRead_(wakeRead),
        wakeWrite_(wakeWrite) {}

  TerminalDevice(const TerminalDevice&) = delete;
  TerminalDevice& operator=(const TerminalDevice&) = delete;

  // Takes over the terminal: signals, raw mode, the alternate screen.
  // False (with everything undone) when the modes cannot be set.
  bool start() {
    setTerminalRestore(inFd_, outFd_, saved_, kLeaveOnSignal);
    wakeFd.store(wakeWrite_);
    for (std::size_t i = 0; i < std::size(kWakeSignals); ++i) {
      struct sigaction action {};
      action.sa_handler = onWakeSignal;
      sigemptyset(&action.sa_mask);
      action.sa_flags = SA_RESTART;
      sigaction(kWakeSignals[i], &action, &previousWake_[i]);
    }
    started_ = true;
    if (!enterTerminal()) return false;
    querySize();
    askTerminal();
    return true;
  }

  Graphics graphics() const { return graphics_; }

  ~TerminalDevice() override {
    if (started_) {
      leaveTerminal(TCSAFLUSH);  // typed-ahead keys do not fall through to the shell
      for (std::size_t i = 0; i < std::size(kWakeSignals); ++i) {
        sigaction(kWakeSignals[i], &previousWake_[i], nullptr);
      }
    }
    clearTerminalRestore();
    wakeFd.store(-1);
    ::close(wakeRead_);
    ::close(wakeWrite_);
  }

  double now() override { return steadySeconds(); }

  std::optional<InputEvent> wait(const console::Screen& screen, double deadline,
                                 console::WaitFor /*what*/) override {
    bool looked = false;
    for (;;) {
      takeSignals();
      if (quit_) return quit_;
      if (suspendRequested_) {
        suspend();
        continue;
      }
      if (!sizeFits()) {
        waitForRoom();
        continue;
      }
      if (!events_.empty()) {
        if (steadySeconds() >= nextFrame_ && owesFrame(screen)) present(screen);
        InputEvent event = events_.front();
        events_.pop_front();
        return event;
      }
      if (!input_.empty()) {
        parseInputBytes(steadySeconds() - lastByte_ >= kEscapeWait);
        if (quit_ || suspendRequested_ || !events_.empty()) continue;
      }

      double t = steadySeconds();
      bool framePending = owesFrame(screen);
      if (framePending && t >= nextFrame_) {
        present(screen);
        if (quit_) continue;
        framePending = picturePending_;  // images left for the next frame
      }
      if (looked && t >= deadline) return std::nullopt;
      // Sleep until the deadline, the next frame that is owed, or the end of
      // the wait for the rest of an escape sequence, whichever comes first.
      double timeout = deadline - t;
      if (framePending) timeout = std::min(timeout, nextFrame_ - t);
      if (!input_.empty()) timeout = std::min(timeout, lastByte_ + kEscapeWait - t);
      sleepForInput(std::max(0.0, timeout));
      looked = true;
    }
  }

 private:
  // ---- Terminal modes --------------------------------------------------------

  bool enterTerminal() {
    termios raw = rawModeOf(saved_);
    if (tcsetattr(inFd_, TCSADRAIN, &raw) != 0) return false;
    writeAll(kEnterSequence);
    showTitle();
    shown_.valid = false;
    return true;
  }

  void showTitle() {
    if (titles_) writeAll(titleSequence(sound_.muted()));
  }

  void leaveTerminal(int when) {
    if (picturesPossible()) writeAll(kPicturesOffSequence);
    pictureShown_.reset();
    pictureAskedAt_ = -1.0;
    writeAll(kLeaveSequence);
    tcsetattr(inFd_, when, &saved_);
  }

  void suspend() {
    suspendRequested_ = false;
    leaveTerminal(TCSADRAIN);
    // Stop with the default action; execution goes on here after SIGCONT.
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    struct sigaction mine {};
    sigaction(SIGTSTP, &standard, &mine);
    raise(SIGTSTP);
    sigaction(SIGTSTP, &mine, nullptr);
    if (!enterTerminal()) quit_ = InputEvent::quit(1);
    querySize();
  }

  void querySize() {
    winsize size{};
    if (ioctl(outFd_, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
      columns_ = size.ws_col;
      rows_ = size.ws_row;
      // The pixels, where the terminal tells them, unless it answers the
      // cell size query itself (xterm, for one, does not by default).
      if (size.ws_xpixel > 0 && size.ws_ypixel > 0 && !cellSizeAnswered_) {
        answers_.cellWidth = size.ws_xpixel / size.ws_col;
        answers_.cellHeight = size.ws_ypixel / size.ws_row;
      }
    } else {
      // A terminal that does not say its size is taken to be large enough.
      columns_ = console::kTextColumns;
      rows_ = console::kTextRows;
    }
    // A bigger terminal shows the grid in its middle.
    shown_.originRow = std::max(0, (rows_ - console::kTextRows) / 2);
    shown_.originColumn = std::max(0, (columns_ - console::kTextColumns) / 2);
  }

  // ---- What the terminal can show ------------------------------------------

  bool picturesPossible() const {
    return graphics_ == Graphics::Sixel || graphics_ == Graphics::Kitty;
  }

  // Asks the terminal what it can show and waits for the answers, unless the
  // mode is given; keys typed meanwhile are kept for the program.
  void askTerminal() {
    if (forcedGraphics_ == Graphics::Cells || forcedGraphics_ == Graphics::Halves) {
      graphics_ = *forcedGraphics_;
      return;
    }
    std::string queries;
    if (!forcedGraphics_) queries += kKittyQuery;
    if (forcedGraphics_ != Graphics::Kitty) queries += kCellSizeQuery;
    queries += kAttributesQuery;
    writeAll(queries);
    // tmux takes an APC string, as the kitty query is, for the pane's
    // title: ours goes out again after it.
    if (!forcedGraphics_) showTitle();
    double until = steadySeconds() + kAnswerWait;
    while (!answers_.attributesAnswered && !quit_) {
      double left = until - steadySeconds();
      if (left <= 0) break;
      pollfd fd{inFd_, POLLIN, 0};
      int ready = ::poll(&fd, 1, static_cast<int>(std::ceil(left * 1000)));
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) break;
      readTerminal();
      takeReplies();
    }
    choose();
    answersLate_ = !answers_.attributesAnswered && !forcedGraphics_;
  }

  void choose() {
    graphics_ = chooseGraphics(answers_, forcedGraphics_);
    if (graphics_ == Graphics::Sixel && answers_.cellWidth == 0) {
      // Asked for sixel by name with no cell size known: the common 8 x 16.
      answers_.cellWidth = 8;
      answers_.cellHeight = 16;
    }
    setTerminalRestore(inFd_, outFd_, saved_,
                       picturesPossible() ? kLeaveWithPicturesOnSignal : kLeaveOnSignal);
    // Lines drawn before a late choice get their images with the next frame.
    picturePending_ = picturesPossible();
  }

  // Takes the complete replies out of the bytes read so far; keys stay.
  void takeReplies() {
    std::string keys;
    std::size_t at = 0;
    while (at < input_.size()) {
      std::string_view rest = std::string_view(input_).substr(at);
      ParsedReply reply = parseReply(rest, false);
      if (reply.status == ParsedReply::Status::Complete) {
        takeReply(reply.reply);
        at += reply.consumed;
        continue;
      }
      if (reply.status == ParsedReply::Status::Incomplete) break;
      std::size_t key = parseInput(rest, false).consumed;
      if (key == 0) break;
      keys.append(rest.substr(0, key));
      at += key;
    }
    input_ = keys + input_.substr(at);
  }

  void takeReply(const TerminalReply& reply) {
    int width = answers_.cellWidth;
    int height = answers_.cellHeight;
    noteReply(reply, answers_);
    if (reply.kind == TerminalReply::Kind::CellSize && reply.cellWidth > 0 &&
        reply.cellHeight > 0) {
      cellSizeAnswered_ = true;
    }
    // A new font size: the sixel images are drawn again at the new size.
    if (graphics_ == Graphics::Sixel &&
        (width != answers_.cellWidth || height != answers_.cellHeight)) {
      shown_.valid = false;
    }
    // The answer to a batch of image bytes: the terminal has read it.
    if (reply.kind == TerminalReply::Kind::DeviceAttributes && pictureAskedAt_ >= 0.0) {
      if (steadySeconds() - pictureAskedAt_ > kFrameInterval) {
        pictureBudget_ = std::max(kPictureBudgetLeast, pictureBudget_ / 2);
      } else {
        pictureBudget_ = std::min(kPictureBudgetMost, pictureBudget_ + pictureBudget_ / 4);
      }
      pictureAskedAt_ = -1.0;
    }
    // The attributes come last: with them every answer is in.
    if (answersLate_ && reply.kind == TerminalReply::Kind::DeviceAttributes) {
      answersLate_ = false;
      choose();
    }
  }

  bool sizeFits() const { return columns_ >= console::kTextColumns && rows_ >= console::kTextRows; }

  // ---- Signals ---------------------------------------------------------------

  void takeSignals() {
    unsigned char signals[64];
    for (;;) {
      ssize_t n = ::read(wakeRead_, signals, sizeof signals);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;
      for (ssize_t i = 0; i < n; ++i) {
        int number = signals[i];
        switch (number) {
          case SIGWINCH:
            querySize();
            shown_.valid = false;  // the terminal may have moved or cut what it showed
            sizeShown_ = false;
            // The font may have changed with the size.
            if (graphics_ == Graphics::Sixel) writeAll(kCellSizeQuery);
            break;
          case SIGCONT:
            // Back from a stop that was not ours (SIGSTOP): the shell may
            // have changed the modes.
            if (!enterTerminal()) quit_ = InputEvent::quit(1);
            querySize();
            sizeShown_ = false;
            break;
          case SIGTSTP:
            suspendRequested_ = true;
            break;
          default:
            break;
        }
      }
    }
  }

  // ---- Input -----------------------------------------------------------------

  // Waits up to `seconds` (infinity: no limit) for the terminal or the
  // self-pipe; reads what the terminal has sent.
  void sleepForInput(double seconds) {
    pollfd fds[2] = {{inFd_, POLLIN, 0}, {wakeRead_, POLLIN, 0}};
    timespec span{};
    timespec* limit = nullptr;
    if (std::isfinite(seconds)) {
      double whole = std::floor(seconds);
      span.tv_sec = static_cast<time_t>(std::min(whole, 1e9));
      span.tv_nsec = static_cast<long>((seconds - whole) * 1e9);
      limit = &span;
    }
    int ready = ppoll(fds, 2, limit, nullptr);
    if (ready <= 0) return;  // the time is up, or a signal: both looked at by the caller
    if (fds[0].revents & POLLIN) {
      readTerminal();
    } else if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
      if (!quit_) quit_ = InputEvent::quit(128 + SIGHUP);
    }
  }

  void readTerminal() {
    char chunk[kReadChunk];
    ssize_t n;
    do {
      n = ::read(inFd_, chunk, sizeof chunk);
    } while (n < 0 && errno == EINTR);
    if (n < 0 && errno == EAGAIN) return;
    if (n <= 0) {
      // The terminal hung up.
      if (!quit_) quit_ = InputEvent::quit(128 + SIGHUP);
      return;
    }
    input_.append(chunk, static_cast<std::size_t>(n));
    lastByte_ = steadySeconds();
  }

  void parseInputBytes(bool noMoreComing) {
    std::size_t at = 0;
    while (at < input_.size()) {
      if (pasting_) {
        // Everything up to the end mark is text, control bytes included: a
        // pasted Ctrl+C or escape sequence is no key.
        std::size_t end = input_.find(kPasteEnd, at);
        std::size_t upTo = end;
        if (end == std::string::npos) {
          // The end mark may have begun to arrive: keep what could be it.
          upTo = std::max(at, input_.size() - std::min(input_.size(), kPasteEnd.size() - 1));
        }
        std::size_t room = kMostPastedBytes - std::min(kMostPastedBytes, pasted_.size());
        pasted_.append(input_, at, std::min(upTo - at, room));
        if (end == std::string::npos) {
          at = upTo;
          break;
        }
        at = end + kPasteEnd.size();
        pasting_ = false;
        for (const InputEvent& event : console::pastedKeys(pasted_)) events_.push_back(event);
        pasted_.clear();
        continue;
      }
      // Answers to queries may come late, after the start has stopped waiting
      // for them: they are taken here and never become keys.
      ParsedReply reply = parseReply(std::string_view(input_).substr(at), noMoreComing);
      if (reply.status == ParsedReply::Status::Incomplete) break;
      if (reply.status == ParsedReply::Status::Complete) {
        takeReply(reply.reply);
        at += reply.consumed;
        continue;
      }
      ParsedInput parsed = parseInput(std::string_view(input_).substr(at), noMoreComing);
      if (parsed.consumed == 0) break;
      at += parsed.consumed;
      if (parsed.toggleMute) {
        sound_.toggleMute();
        showTitle();
      }
      if (parsed.pasteStarts) pasting_ = true;
      if (parsed.suspend) {
        suspendRequested_ = true;
        break;
      }
      if (!parsed.event) continue;
      if (parsed.event->kind == InputEvent::Kind::Quit) {
        // Ctrl+C ends the run at once, ahead of any keys still queued.
        quit_ = parsed.event;
        events_.clear();
        break;
      }
      events_.push_back(*parsed.event);
    }
    input_.erase(0, at);
  }

  // The terminal is too small for the grid: show the request and wait until
  // it grows. Keys typed meanwhile wait in events_ until the grid is back.
  void waitForRoom() {
    if (!sizeShown_) {
      std::string request;
      // The request is all that shows: kitty images outlive the clearing.
      if (pictureShown_ && graphics_ == Graphics::Kitty) request += kKittyDeleteAll;
      pictureShown_.reset();
      request += "\x1b[0m\x1b[?25l\x1b[H\x1b[2J\x1b[?7h";
      request += sizeRequest(columns_, rows_);
      request += "\x1b[?7l";
      writeAll(request);
      sizeShown_ = true;
      shown_.valid = false;
    }
    sleepForInput(std::numeric_limits<double>::infinity());
    // Keys typed at the request are kept for the program, as keys typed
    // during any other wait are; Ctrl+C, Ctrl+Z and F8 act at once.
    parseInputBytes(false);
    if (events_.size() > kMostKeptKeys) events_.resize(kMostKeptKeys);
  }

  // ---- Output ----------------------------------------------------------------

  bool owesFrame(const console::Screen& screen) const {
    return needsFrame(screen, shown_) || picturePending_;
  }

  void present(const console::Screen& screen) {
    frame_.clear();
    bool picture = picturesPossible() && !areaHoldsText(screen);
    if (pictureShown_ && !picture) {
      // Text comes into the animation area: the images go, the cells stay.
      if (graphics_ == Graphics::Kitty) {
        frame_ += kKittyDeleteAll;
      } else {
        shown_.valid = false;
      }
      pictureShown_.reset();
    }
    std::uint64_t clears = shown_.clears;
    renderFrame(screen, mode_, shown_, frame_,
                graphics_ == Graphics::Cells ? LineStyle::Cells : LineStyle::Halves);
    if (shown_.clears != clears && pictureShown_) {
      // A cleared terminal holds no sixel image; kitty images outlive it.
      if (graphics_ == Graphics::Kitty) frame_ += kKittyDeleteAll;
      pictureShown_.reset();
    }
    picturePending_ = false;
    std::size_t cells = frame_.size();
    if (picture && pictureAskedAt_ >= 0.0) {
      if (steadySeconds() - pictureAskedAt_ < kPictureAnswerWait) {
        picture = false;  // the last batch is not drawn yet
        picturePending_ = true;
      } else {
        pictureAskedAt_ = -1.0;
        pictureBudget_ = std::max(kPictureBudgetLeast, pictureBudget_ / 2);
      }
    }
    if (picture) {
      if (!pictureShown_) pictureShown_ = std::make_unique<PictureShown>();
      PicturePlacement placement{graphics_, answers_.cellWidth, answers_.cellHeight,
                                 shown_.originRow, shown_.originColumn};
      picturePending_ =
          !appendPictureUpdate(screen, placement, *pictureShown_, pictureBudget_, frame_);
    }
    bool batch = frame_.size() > cells;
    if (batch) frame_ += kAttributesQuery;
    double before = steadySeconds();
    if (!frame_.empty()) writeAll(frame_);
    if (batch) pictureAskedAt_ = before;
    double after = steadySeconds();
    if (batch && after - before > kPictureWriteWait) {
      pictureBudget_ = std::max(kPictureBudgetLeast, pictureBudget_ / 2);
    }
    nextFrame_ = after + kFrameInterval;
  }

  // Writes all of `bytes` in as few writes as the terminal takes. A failed
  // write (the terminal is gone) ends the run.
  void writeAll(std::string_view bytes) {
    while (!bytes.empty() && !broken_) {
      ssize_t n = ::write(outFd_, bytes.data(), bytes.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        if (errno == EAGAIN) {
          pollfd out{outFd_, POLLOUT, 0};
          poll(&out, 1, 100);
          continue;
        }
        broken_ = true;
        if (!quit_) quit_ = InputEvent::quit(1);
        return;
      }
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
  }

  int inFd_;
  int outFd_;
  SoundOut& sound_;
  ColourMode mode_;
  std::optional<Graphics> forcedGraphics_;
  bool titles_;  // the terminal has a title, which shows the muted state
  termios saved_;
  int wakeRead_;
  int wakeWrite_;
  bool started_ = false;
  struct sigaction previousWake_[std::size(kWakeSignals)]{};

  int columns_ = console::kTextColumns;
  int rows_ = console::kTextRows;
  bool sizeShown_ = false;  // the size request is on the terminal

  std::string input_;  // bytes read and not yet parsed
  // A bracketed paste under way, and its text so far (at most enough bytes
  // to fill the key buffer: the rest is cut, as pastedKeys says).
  bool pasting_ = false;
  std::string pasted_;
  static constexpr std::size_t kMostPastedBytes = (console::kKeyBufferLimit + 1) * 4;
  double lastByte_ = 0.0;
  std::deque<InputEvent> events_;
  std::optional<InputEvent> quit_;  // once set, every wait returns it
  bool suspendRequested_ = false;
  bool broken_ = false;

  Shown shown_;
  std::string frame_;
  double nextFrame_ = 0.0;

  Graphics graphics_ = Graphics::Halves;
  TerminalAnswers answers_;
  bool cellSizeAnswered_ = false;               // the cell size came from the terminal's answer
  bool answersLate_ = false;                    // the start stopped waiting for the answers
  std::unique_ptr<PictureShown> pictureShown_;  // nothing: no image on the terminal
  bool picturePending_ = false;                 // columns left for the next frame
  std::size_t pictureBudget_ = kPictureBudgetMost;
  double pictureAskedAt_ = -1.0;  // when the batch that awaits its answer went out; -1: none
};

}  // namespace

std::unique_ptr<console::Device> openTerminalOn(int inFd, int outFd, SoundOut& sound,
                                                ColourMode mode, std::optional<Graphics> graphics,
                                                bool titles) {
  if (!isatty(inFd) || !isatty(outFd)) return nullptr;
  termios saved{};
  if (tcgetattr(inFd, &saved) != 0) return nullptr;
  if (wakeFd.load() >= 0) return nullptr;  // one terminal device at a time
  int wake[2];
  if (pipe2(wake, O_NONBLOCK | O_CLOEXEC) != 0) return nullptr;
  auto device = std::make_unique<TerminalDevice>(inFd, outFd, sound, mode, graphics, titles, saved,
                                                 wake[0], wake[1]);
  if (!device->start()) return nullptr;
  return device;
}

}  // namespace terminal

bool stdioIsTerminal() { return isatty(0) == 1 && isatty(1) == 1; }

std::unique_ptr<console::Device> openTerminal(SoundOut& sound,
                                              std::optional<terminal::Graphics> graphics) {
  return terminal::openTerminalOn(0, 1, sound, terminal::colourModeFor(std::getenv("COLORTERM")),
                                  graphics, terminal::hasTitle(std::getenv("TERM")));
}

}  // namespace devices
