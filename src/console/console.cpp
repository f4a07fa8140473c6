#include "console/console.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "console/font.h"
#include "console/key_help.h"
#include "console/paste.h"
#include "console/values.h"

namespace console {

namespace {

constexpr double kForever = std::numeric_limits<double>::infinity();
constexpr std::size_t kLineLimit = 255;
// Tone durations are kept in units of 1/22 tick.
constexpr double kUnitsPerTick = 22.0;
constexpr long long kMostUnits = 65535;
// The beep that refuses a key: short, and clearly not one of the program's
// own tones.
constexpr int kBeepHz = 880;
// How late a tone may be queued after the previous one ended and still join
// it seamlessly (seconds).
constexpr double kJoinSlack = 0.005;
constexpr double kBeepTicks = 2.0;
// A calm run's text changes colour at most three times in any second (a
// little less often than every third of a second, so that a second's window
// with a change at each end still holds only three).
constexpr double kCalmInterval = 0.35;

// Every cell blank: copied over the cells in one go, where filling them a
// cell at a time costs a call for each under the sanitizers.
constexpr std::array<Cell, std::size_t{kTextRows} * kTextColumns> kBlankCells{};

std::size_t cellIndex(int row, int column) {
  return static_cast<std::size_t>(row - 1) * kTextColumns + static_cast<std::size_t>(column - 1);
}

}  // namespace

Console::Console(Device& device, Speaker& speaker, ConsoleSettings settings)
    : device_(device),
      speaker_(speaker),
      settings_(settings),
      // Without pixels to draw, the screen holds none: nothing to make or
      // clear for each console a harness sets up.
      screen_{
          .pixels = std::vector<std::uint8_t>(
              settings.drawPixels ? static_cast<std::size_t>(kScreenWidth * kScreenHeight) : 0)} {}

// ============================================================================
// Screen
// ============================================================================

void Console::markRow(int row) {
  if (row >= 1 && row <= kTextRows) ++screen_.rowVersion[static_cast<std::size_t>(row - 1)];
}

void Console::syncCursor() {
  int row = cursorRow();
  int column = cursorColumn();
  if (row != screen_.cursorRow || column != screen_.cursorColumn) {
    screen_.cursorRow = row;
    screen_.cursorColumn = column;
    ++screen_.cursorVersion;
  }
}

void Console::paintCell(int row, int column, std::uint8_t ch, std::uint8_t attribute,
                        bool printed) {
  Cell& cell = screen_.cells[cellIndex(row, column)];
  cell.ch = ch;
  cell.attribute = attribute;
  cell.lineAttribute = 0;
  cell.halfLineAttributes = {};
  cell.printed = printed;
  markRow(row);
  if (!settings_.drawPixels) return;
  const auto& glyph = kFont8x14[ch];
  int x0 = (column - 1) * kCellWidth;
  int y0 = (row - 1) * kCellHeight;
  for (int y = 0; y < kCellHeight; ++y) {
    std::uint8_t bits = glyph[static_cast<std::size_t>(y)];
    std::uint8_t* line = &screen_.pixels[static_cast<std::size_t>(y0 + y) * kScreenWidth +
                                         static_cast<std::size_t>(x0)];
    for (int x = 0; x < kCellWidth; ++x) {
      line[x] = ((bits >> (7 - x)) & 1) ? attribute : 0;
    }
  }
}

void Console::clearRowCells(int row) {
  std::copy_n(kBlankCells.begin(), kTextColumns, &screen_.cells[cellIndex(row, 1)]);
  markRow(row);
  if (!settings_.drawPixels) return;
  std::memset(&screen_.pixels[static_cast<std::size_t>(row - 1) * kCellHeight * kScreenWidth], 0,
              std::size_t{kCellHeight} * kScreenWidth);
}

std::string Console::currentRowText() const {
  int last = 0;
  for (int c = 1; c <= kTextColumns; ++c) {
    if (screen_.cell(row_, c).printed) last = c;
  }
  std::string text;
  text.reserve(static_cast<std::size_t>(last));
  for (int c = 1; c <= last; ++c) {
    const Cell& cell = screen_.cell(row_, c);
    text += cell.printed ? static_cast<char>(cell.ch) : ' ';
  }
  return text;
}

void Console::leaveRow() {
  if (rowOpen_) device_.rowFinished(currentRowText(), RowEnd::Closed);
  rowOpen_ = false;
}

void Console::clearScreen() {
  leaveRow();
  std::fill(screen_.pixels.begin(), screen_.pixels.end(), 0);
  screen_.cells = kBlankCells;
  for (int r = 1; r <= kTextRows; ++r) markRow(r);
  row_ = 1;
  column_ = 1;
  pendingWrap_ = false;
  syncCursor();
}

void Console::setGraphicsScreen() {
  if (graphicsSet_) return;
  graphicsSet_ = true;
  clearScreen();
  screen_.palette = kDefaultPalette;
  ++screen_.paletteVersion;
  windowTop_ = 1;
  windowBottom_ = kTextRows - 1;
}

void Console::setTextWindow(int top, int bottom) {
  top = std::clamp(top, 1, kTextRows);
  bottom = std::clamp(bottom, top, kTextRows);
  leaveRow();
  windowTop_ = top;
  windowBottom_ = bottom;
  row_ = top;
  column_ = 1;
  pendingWrap_ = false;
  syncCursor();
}

void Console::setColor(int attribute) { attribute_ = attribute & 15; }

void Console::scrollWindow() {
  // Rows top+1..bottom move up one row, pixels and all; nothing outside the
  // window moves.
  for (int r = windowTop_; r < windowBottom_; ++r) {
    // A row's cells lie side by side: one copy a row.
    std::copy_n(&screen_.cells[cellIndex(r + 1, 1)], kTextColumns, &screen_.cells[cellIndex(r, 1)]);
    markRow(r);
  }
  std::size_t band = std::size_t{kCellHeight} * kScreenWidth;
  if (settings_.drawPixels && windowBottom_ > windowTop_) {
    std::memmove(&screen_.pixels[static_cast<std::size_t>(windowTop_ - 1) * band],
                 &screen_.pixels[static_cast<std::size_t>(windowTop_) * band],
                 static_cast<std::size_t>(windowBottom_ - windowTop_) * band);
  }
  clearRowCells(windowBottom_);
}

void Console::newLine(RowEnd end) {
  // A line end always finishes the row, even one with nothing printed on it:
  // that is an empty line.
  device_.rowFinished(currentRowText(), end);
  rowOpen_ = false;
  pendingWrap_ = false;
  column_ = 1;
  if (row_ >= windowBottom_) {
    row_ = windowBottom_;
    scrollWindow();
  } else {
    ++row_;
  }
}

void Console::putChar(std::uint8_t ch) {
  if (pendingWrap_) newLine(RowEnd::Wrapped);
  paintCell(row_, column_, ch, static_cast<std::uint8_t>(attribute_), true);
  rowOpen_ = true;
  if (column_ == kTextColumns) {
    pendingWrap_ = true;
  } else {
    ++column_;
  }
}

void Console::printText(std::string_view text) {
  for (char c : text) putChar(static_cast<std::uint8_t>(c));
  syncCursor();
}

void Console::printLine(std::string_view text) {
  for (char c : text) putChar(static_cast<std::uint8_t>(c));
  newLine();
  syncCursor();
}

void Console::printNumber(long value) {
  std::string text = value < 0 ? "-" : " ";
  unsigned long magnitude =
      value < 0 ? 0UL - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
  text += std::to_string(magnitude);
  text += ' ';
  printText(text);
}

int Console::cursorRow() const {
  if (!pendingWrap_) return row_;
  return row_ >= windowBottom_ ? windowBottom_ : row_ + 1;
}

int Console::cursorColumn() const { return pendingWrap_ ? 1 : column_; }

void Console::moveCursor(int row, int column) {
  row = std::clamp(row, windowTop_, windowBottom_);
  column = std::clamp(column, 1, kTextColumns);
  if (row != row_) leaveRow();
  row_ = row;
  column_ = column;
  pendingWrap_ = false;
  syncCursor();
}

void Console::drawLine(int x1, int y1, int x2, int y2, int attribute) {
  auto a = static_cast<std::uint8_t>(attribute & 15);
  if (x1 == x2 && !settings_.drawPixels) {
    // A vertical line with no pixels to set (the thinking animation's, for
    // a harness): only the cells it passes through, a text row at a time.
    if (x1 < 0 || x1 >= kScreenWidth) return;
    const int top = std::clamp(std::min(y1, y2), 0, kScreenHeight - 1);
    const int bottom = std::clamp(std::max(y1, y2), 0, kScreenHeight - 1);
    if (std::max(y1, y2) < 0 || std::min(y1, y2) >= kScreenHeight) return;
    const auto half = static_cast<std::size_t>((x1 % kCellWidth) / (kCellWidth / 2));
    for (int row = top / kCellHeight + 1; row <= bottom / kCellHeight + 1; ++row) {
      Cell& cell = screen_.cells[cellIndex(row, x1 / kCellWidth + 1)];
      cell.lineAttribute = a;
      cell.halfLineAttributes[half] = a;
      markRow(row);
    }
    return;
  }
  int dx = std::abs(x2 - x1);
  int dy = -std::abs(y2 - y1);
  int sx = x1 < x2 ? 1 : -1;
  int sy = y1 < y2 ? 1 : -1;
  int err = dx + dy;
  int x = x1;
  int y = y1;
  int lastRow = -1;
  int lastColumn = -1;
  int lastHalf = -1;
  for (;;) {
    if (x >= 0 && x < kScreenWidth && y >= 0 && y < kScreenHeight) {
      if (settings_.drawPixels)
        screen_.pixels[static_cast<std::size_t>(y) * kScreenWidth + static_cast<std::size_t>(x)] =
            a;
      int row = y / kCellHeight + 1;
      int column = x / kCellWidth + 1;
      int half = (x % kCellWidth) / (kCellWidth / 2);
      if (row != lastRow || column != lastColumn || half != lastHalf) {
        Cell& cell = screen_.cells[cellIndex(row, column)];
        cell.lineAttribute = a;
        cell.halfLineAttributes[static_cast<std::size_t>(half)] = a;
        lastHalf = half;
        if (row != lastRow) markRow(row);
        lastRow = row;
        lastColumn = column;
      }
    }
    if (x == x2 && y == y2) break;
    int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y += sy;
    }
  }
}

void Console::setPalette(int attribute, int colourCode) {
  auto index = static_cast<std::size_t>(attribute & 15);
  auto code = static_cast<std::uint8_t>(colourCode & 63);
  if (settings_.calm) {
    calmPalette_[index] = code;
    showCalmPalette();
    return;
  }
  screen_.palette[index] = code;
  screen_.textPalette[index] = code;
  ++screen_.paletteVersion;
}

void Console::resetPalette() {
  if (settings_.calm) {
    calmPalette_ = kDefaultPalette;
    showCalmPalette();
    return;
  }
  screen_.palette = kDefaultPalette;
  screen_.textPalette = kDefaultPalette;
  ++screen_.paletteVersion;
}

void Console::showCalmPalette() {
  // The animation area and the background keep the default palette; the
  // text takes the palette set last, once enough time has gone by since
  // its last change. A change still due is shown by pump().
  calmPending_ = calmPalette_ != screen_.textPalette;
  if (!calmPending_) return;
  double now = device_.now();
  if (now < calmShownAt_ + kCalmInterval) return;
  screen_.textPalette = calmPalette_;
  ++screen_.paletteVersion;
  calmShownAt_ = now;
  calmPending_ = false;
}

// ============================================================================
// Keyboard
// ============================================================================

void Console::take(const InputEvent& event) {
  if (event.kind == InputEvent::Kind::Quit) {
    screen_.typing = false;
    throw QuitRequested{event.exitStatus};
  }
  // A full buffer takes one refused key more, so that the first key lost is
  // answered with the beep; the ones after it are lost without one.
  if (keys_.size() < kKeyBufferLimit) {
    keys_.push_back(event);
  } else if (keys_.size() == kKeyBufferLimit) {
    keys_.push_back(InputEvent::refused());
  }
}

bool Console::pump(double deadline, WaitFor what) {
  for (;;) {
    // A calm colour change still to come wakes the wait when it is due.
    const double until = calmPending_ ? std::min(deadline, calmShownAt_ + kCalmInterval) : deadline;
    std::optional<InputEvent> event = device_.wait(screen_, until, what);
    if (calmPending_) showCalmPalette();
    if (!event) return false;
    if (event->kind == InputEvent::Kind::Key && event->code == keyhelp::kShowKey) {
      // As if it had not been pressed: the wait goes on to its own end.
      showKeys();
      continue;
    }
    take(*event);
    return true;
  }
}

void Console::showKeys() {
  // The whole screen is kept, to come back exactly, pixels and all.
  const Screen under = screen_;
  screen_.typing = false;
  screen_.palette = kDefaultPalette;
  screen_.textPalette = kDefaultPalette;
  ++screen_.paletteVersion;
  constexpr int kWidth = keyhelp::kInsideWidth + 4;  // the frame and a blank each side
  constexpr int kLeft = (kTextColumns - kWidth) / 2 + 1;
  constexpr int kRows = static_cast<int>(keyhelp::kLines.size()) + 2;
  constexpr std::uint8_t kFrame = keyhelp::kTextAttribute;
  for (int i = 0; i < kRows; ++i) {
    const int row = keyhelp::kTop + i;
    const bool edge = i == 0 || i == kRows - 1;
    // Code page 437's double frame: corners, then the sides.
    const std::uint8_t left = i == 0 ? 0xC9 : i == kRows - 1 ? 0xC8 : 0xBA;
    const std::uint8_t right = i == 0 ? 0xBB : i == kRows - 1 ? 0xBC : 0xBA;
    std::string_view line = edge ? std::string_view() : keyhelp::kLines[i - 1];
    const bool header = i == 1;
    const int indent = header ? (keyhelp::kInsideWidth - static_cast<int>(line.size())) / 2 : 0;
    for (int c = 0; c < kWidth; ++c) {
      std::uint8_t ch = edge ? 0xCD : ' ';
      std::uint8_t attribute = kFrame;
      if (c == 0 || c == kWidth - 1) {
        ch = c == 0 ? left : right;
      } else if (!edge) {
        const int at = c - 2 - indent;
        if (at >= 0 && at < static_cast<int>(line.size())) {
          ch = static_cast<std::uint8_t>(line[static_cast<std::size_t>(at)]);
          attribute = header ? keyhelp::kHeaderAttribute : keyhelp::kTextAttribute;
        }
      }
      paintCell(row, kLeft + c, ch, attribute, true);
    }
  }
  ++screen_.cursorVersion;
  // Any key closes it, and goes no further; ending the run still ends it.
  std::optional<InputEvent> key;
  while (!key) key = device_.wait(screen_, kForever, WaitFor::Key);
  const std::array<std::uint64_t, kTextRows> rows = screen_.rowVersion;
  const std::uint64_t palette = screen_.paletteVersion;
  const std::uint64_t cursor = screen_.cursorVersion;
  screen_ = under;
  for (std::size_t r = 0; r < rows.size(); ++r) screen_.rowVersion[r] = rows[r] + 1;
  screen_.paletteVersion = palette + 1;
  screen_.cursorVersion = cursor + 1;
  if (key->kind == InputEvent::Kind::Quit) take(*key);
}

void Console::collectWaiting() {
  while (pump(0.0, WaitFor::Poll)) {
  }
}

void Console::beep() {
  // A beep asked for while the last one still sounds (or waits to) is not
  // queued behind it: one beep answers a burst of refused keys, a paste of
  // characters the code page cannot hold for instance, and the burst costs
  // at most one beep's length instead of one for every key.
  if (speaker_.clock() < beepEnd_) return;
  tone(kBeepHz, kBeepTicks);
  beepEnd_ = toneEnd_;
}

void Console::eraseBack() {
  // Steps the cursor back over the character before it, which may stand at
  // the end of the row above when the line wrapped.
  if (pendingWrap_) {
    pendingWrap_ = false;
  } else if (column_ > 1) {
    --column_;
  } else if (row_ > windowTop_) {
    --row_;
    column_ = kTextColumns;
    device_.rowReopened();
  } else {
    return;
  }
  paintCell(row_, column_, ' ', 0, false);
}

std::string Console::readLine() {
  std::string line;
  bool prompted = false;
  screen_.typing = true;
  syncCursor();
  for (;;) {
    if (keys_.empty()) {
      if (!prompted) {
        device_.promptPending(currentRowText());
        prompted = true;
      }
      pump(kForever, WaitFor::Line);
      continue;
    }
    InputEvent event = keys_.front();
    keys_.pop_front();
    if (event.kind == InputEvent::Kind::Enter) break;
    switch (event.kind) {
      case InputEvent::Kind::Character:
        if (line.size() >= kLineLimit) {
          beep();
        } else {
          // A typed tab stays in the line but shows as a blank.
          putChar(event.ch == '\t' ? ' ' : event.ch);
          line += static_cast<char>(event.ch);
        }
        break;
      case InputEvent::Kind::Backspace:
        if (!line.empty()) {
          line.pop_back();
          eraseBack();
        }
        break;
      case InputEvent::Kind::Refused:
        beep();
        break;
      default:
        // Cursor keys, Insert, Escape and the like do not edit the line.
        break;
    }
    syncCursor();
  }
  screen_.typing = false;
  newLine();
  syncCursor();
  return line;
}

void Console::refuseLine(bool overflow) {
  // A blank line after the typed one, then the reason.
  newLine();
  if (overflow) printLine("Overflow");
  printLine("Redo from start");
}

std::string Console::askLine(std::string_view prompt) {
  for (;;) {
    printText(prompt);
    printText("? ");
    std::optional<std::string> value = takeValue(readLine());
    if (value) return *value;
    refuseLine(false);
  }
}

int Console::askNumber(std::string_view prompt) {
  for (;;) {
    printText(prompt);
    printText("? ");
    NumberValue number = takeNumber(readLine());
    if (number.kind == NumberValue::Kind::Taken) return number.value;
    refuseLine(number.kind == NumberValue::Kind::Overflow);
  }
}

std::string Console::pollKey() {
  collectWaiting();
  while (!keys_.empty()) {
    InputEvent event = keys_.front();
    keys_.pop_front();
    switch (event.kind) {
      case InputEvent::Kind::Character:
        return std::string(1, static_cast<char>(event.ch));
      case InputEvent::Kind::Enter:
        return "\r";
      case InputEvent::Kind::Backspace:
        return "\b";
      case InputEvent::Kind::Key:
        return std::string{'\0', static_cast<char>(event.code)};
      default:
        break;  // a character the code page cannot hold is no key
    }
  }
  return {};
}

void Console::waitForKey() {
  collectWaiting();
  bool prompted = false;
  while (keys_.empty()) {
    if (!prompted) {
      device_.promptPending(currentRowText());
      prompted = true;
    }
    pump(kForever, WaitFor::Key);
  }
}

// ============================================================================
// Time and sound
// ============================================================================

void Console::sleepSeconds(int seconds) {
  // Keys already waiting do not end the pause: collect them first.
  collectWaiting();
  if (settings_.fast) return;
  double ticks = std::round(seconds * kTicksPerSecond);
  double deadline = device_.now() + ticks / kTicksPerSecond;
  while (device_.now() < deadline) {
    if (pump(deadline, WaitFor::Pause)) return;
  }
}

void Console::waitSound(double until) {
  for (;;) {
    double remaining = until - speaker_.clock();
    if (remaining <= 0) return;
    pump(device_.now() + remaining, WaitFor::Tone);
  }
}

void Console::tone(int hz, double ticks) {
  if (!(ticks > 0)) {
    // Exactly 0 silences the tone that sounds and drops those behind it.
    speaker_.silence();
    toneEnd_ = speaker_.clock();
    beepEnd_ = std::min(beepEnd_, toneEnd_);  // a dropped beep sounds no more
    return;
  }
  long long units = std::llround(ticks * kUnitsPerTick);
  if (units == 0) return;  // too short to sound: no sound and no wait
  if (settings_.fast) return;
  units = std::min(units, kMostUnits);
  // Wait while an earlier tone still sounds; a speaker with an audio buffer
  // takes the next tone one buffer early so that the two join without a gap.
  waitSound(toneEnd_ - speaker_.lead());
  // A tone that follows the one before it starts exactly where that one
  // ends, so that a run of tones keeps its pace instead of drifting by every
  // wake-up's delay; a timer also forgives a wake-up a little late. After a
  // real pause the tone starts as soon as the speaker can still sound all
  // of it: one lead ahead.
  double now = speaker_.clock();
  double lead = speaker_.lead();
  double joinUntil = toneEnd_ + (lead > 0 ? 0.0 : kJoinSlack);
  double start = now <= joinUntil ? toneEnd_ : now + lead;
  double end = start + static_cast<double>(units) / (kUnitsPerTick * kTicksPerSecond);
  speaker_.play(hz, start, end);
  toneEnd_ = end;
}

void Console::waitForSilence() { waitSound(toneEnd_); }

void Console::prepareSound() { speaker_.prepare(); }

// ============================================================================
// End of run
// ============================================================================

void Console::finish() {
  screen_.typing = false;
  leaveRow();
}

}  // namespace console
