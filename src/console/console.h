// The console: one screen of pixels and text, the keyboard, a single-voice
// tone generator and the clock, written once against the Device and Speaker
// boundaries. Every other part of the program prints, reads, sounds, draws
// and waits only through this class.
//
// Rows and columns count from 1; pixels from (0, 0) at the top left.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "console/device.h"
#include "console/screen.h"
#include "console/speaker.h"

namespace console {

// Thrown out of any waiting operation when the user ends the run from the
// device (closes the window, ends the input, presses Ctrl+C). The top of the
// program catches it and exits with `exitStatus`.
struct QuitRequested {
  int exitStatus = 0;
};

// One clock tick is 1/18.2 second.
inline constexpr double kTicksPerSecond = 18.2;

// How the console paces and shows a run; fixed for the whole run.
struct ConsoleSettings {
  // Every pause and every tone takes no time (and so sounds nothing);
  // everything else, the order of what is printed included, stays the same.
  bool fast = false;
  // The celebration's palette changes leave the animation area and the
  // background alone and reach the text at most three times a second.
  bool calm = false;
  // Whether the screen's pixels are drawn. A harness that looks only at text
  // cells, rows and tones (a fuzzer) may leave them out: everything else is
  // kept exactly as always, and the screen has no pixels.
  bool drawPixels = true;
};

class Console {
 public:
  Console(Device& device, Speaker& speaker, ConsoleSettings settings = {});

  // ---- Screen --------------------------------------------------------------

  // Every pixel to attribute 0, the cursor to row 1, column 1. The text
  // window and the palette stay.
  void clearScreen();
  // The first call sets up the surface: cleared, default palette, text window
  // rows 1..24, cursor at 1, 1. Later calls change nothing.
  void setGraphicsScreen();
  // Rows top..bottom become the scrolling text area; the cursor goes to row
  // top, column 1. Out-of-range rows are clamped.
  void setTextWindow(int top, int bottom);
  // Glyphs printed from now on use this attribute (0..15).
  void setColor(int attribute);

  void printText(std::string_view text);
  void printLine(std::string_view text = {});
  // A sign position (blank or "-"), the digits, one blank.
  void printNumber(long value);

  // Where the next printed character appears; with a pending wrap, column 1
  // of the next row (or the window's bottom row when the cursor is on it).
  int cursorRow() const;
  int cursorColumn() const;
  // Row is clamped into the text window, column into 1..80; drops a pending wrap.
  void moveCursor(int row, int column);

  void drawLine(int x1, int y1, int x2, int y2, int attribute);
  // With `calm`, a palette change reaches only the text window's glyphs
  // (the screen's textPalette), at most three times a second: a change that
  // comes sooner is shown when its time comes, the latest one winning.
  void setPalette(int attribute, int colourCode);
  void resetPalette();

  // ---- Keyboard ------------------------------------------------------------

  // Reads one line as typed (no mark printed), echoing it; at most 255
  // characters, a further key is refused with a beep. Ends the line.
  std::string readLine();
  // Prints the prompt and "? ", reads a line, and takes one text value from
  // it; a malformed line gets "Redo from start" and the question again.
  std::string askLine(std::string_view prompt);
  // As askLine, but the value is a number -32768..32767 ("Overflow" beyond).
  int askNumber(std::string_view prompt);
  // The next waiting key (one character, or a 0 byte and a scan code), or
  // the empty text. Never waits.
  std::string pollKey();
  // Waits, with no time-out, until a key waits in the buffer (not taken).
  void waitForKey();

  // ---- Time and sound ------------------------------------------------------

  // Waits n seconds (n * 18.2 ticks, rounded), or less when a key is pressed
  // during the wait; keys already waiting do not end it; the key that ends
  // it stays in the buffer. With `fast`, only looks for waiting keys.
  void sleepSeconds(int seconds);
  // A square wave of `hz` for `ticks` clock ticks, queued behind the tone
  // that sounds: waits while an earlier tone still sounds, then returns at
  // once. 0 ticks exactly silences and drops the queue; a duration that
  // rounds to 0 units of 1/22 tick does nothing at all, and so does every
  // tone with `fast`.
  void tone(int hz, double ticks);
  // Waits until every queued tone has sounded.
  void waitForSilence();
  // Tones are about to be wanted (thinking sounds turned on): the speaker
  // begins opening its sound device in the background. Returns at once.
  void prepareSound();

  // ---- End of run -----------------------------------------------------------

  // Hands an unfinished text row to the device; called once at the end.
  void finish();

  const Screen& screen() const { return screen_; }
  Device& device() { return device_; }

 private:
  void putChar(std::uint8_t ch);
  void newLine(RowEnd end = RowEnd::Closed);
  void scrollWindow();
  void leaveRow();
  void markRow(int row);
  void syncCursor();
  void paintCell(int row, int column, std::uint8_t ch, std::uint8_t attribute, bool printed);
  void clearRowCells(int row);
  void eraseBack();
  std::string currentRowText() const;
  void refuseLine(bool overflow);
  // Input: every event from the device goes through take() into the key
  // buffer; a quit ends the run from there.
  void take(const InputEvent& event);
  bool pump(double deadline, WaitFor what);
  // F1: the list of keys over the screen until a key is pressed; then the
  // screen as it was. Neither key reaches the buffer.
  void showKeys();
  void collectWaiting();
  void beep();
  void waitSound(double until);
  void showCalmPalette();

  Device& device_;
  Speaker& speaker_;
  ConsoleSettings settings_;
  Screen screen_;

  int attribute_ = 7;
  int windowTop_ = 1;
  int windowBottom_ = 25;
  int row_ = 1;
  int column_ = 1;
  bool pendingWrap_ = false;
  bool graphicsSet_ = false;
  // The cursor's row holds printed text or ended a line not yet handed to
  // the device.
  bool rowOpen_ = false;

  // A calm run: the palette the program set, which the text follows at
  // its own pace, and when the text's colours last changed.
  std::array<std::uint8_t, 16> calmPalette_ = kDefaultPalette;
  bool calmPending_ = false;
  double calmShownAt_ = -1e300;

  std::deque<InputEvent> keys_;  // pressed and not yet taken
  double toneEnd_ = 0.0;         // sound clock: when the last queued tone ends
  double beepEnd_ = 0.0;         // sound clock: when the last queued beep ends
};

}  // namespace console
