// The browser front end's C++ half. The page's script (web/page/) does
// what only a browser can: the canvas, the key events, Web Audio, IndexedDB
// and Web Locks; web/host.js hands its functions to this side. The waits
// are real waits for the browser's events: emscripten's Asyncify unwinds the
// program while the page sleeps and winds it back when a key, the deadline
// or a stored file arrives.

#include "devices/web/web.h"

#include <emscripten/emscripten.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/codepage.h"
#include "devices/web/key_map.h"

// The page's side, in web/host.js. Those marked "waits" return only when the
// page wakes the program again.
extern "C" {
double brintle_host_now();
// Waits `seconds`, or until input arrives; a negative time waits for input
// alone (no timer runs).
void brintle_host_wait(double seconds);
void brintle_host_attach(void* page);
void brintle_host_draw(const std::uint8_t* rgba, int top, int rows);
void brintle_host_cursor(int visible, int row, int column, int rgb);
// A line of the log: finished, or (0) the unfinished line so far.
void brintle_host_row(const char* utf8, int length, int finished);
void brintle_host_prompt(const char* utf8, int length);
double brintle_host_sound_clock();
void brintle_host_sound_play(int hz, double start, double end);
void brintle_host_sound_silence();
void brintle_host_sound_mute(int on);
void brintle_host_ended(int status, const char* failure);
}

namespace devices {
namespace {

using console::InputEvent;
using console::Screen;

// Frames closer than this are not drawn one by one: a wait shorter than a
// frame leaves what changed to the next one.
constexpr double kFrameInterval = 1.0 / 60.0;
// A wait this long or longer is a wait for input alone.
constexpr double kLongestTimedWait = 1.0e6;
// Input taken from the page and not yet handed to the console; a paste
// beyond this is cut (the console's own key buffer is smaller still).
constexpr std::size_t kMostPending = 8192;
// How far ahead of its start a tone is handed to Web Audio, so that the
// next one is scheduled while the one before it sounds, whatever the delay
// of the page's timers.
constexpr double kSoundLead = 0.05;

// ============================================================================
// The speaker
// ============================================================================

class WebSpeaker final : public SoundOut {
 public:
  double clock() override { return brintle_host_sound_clock(); }
  double lead() const override { return kSoundLead; }
  void play(int hz, double start, double end) override { brintle_host_sound_play(hz, start, end); }
  void silence() override { brintle_host_sound_silence(); }
  void toggleMute() override {
    muted_ = !muted_;
    brintle_host_sound_mute(muted_ ? 1 : 0);
  }
  bool muted() const override { return muted_; }

 private:
  bool muted_ = false;
};

// ============================================================================
// The page
// ============================================================================

std::uint32_t rgbOfColourCode(int code) {
  console::Rgb rgb = console::rgbOfColourCode(code);
  return (std::uint32_t{rgb.r} << 16) | (std::uint32_t{rgb.g} << 8) | rgb.b;
}

// The cursor as the page shows it: visible (0 or 1), row, column, colour.
using CursorLook = std::array<int, 4>;

class WebPage final : public console::Device {
 public:
  explicit WebPage(SoundOut& sound) : sound_(sound), rgba_(kBytes, 0xFF) {
    brintle_host_attach(this);
  }
  ~WebPage() override { brintle_host_attach(nullptr); }
  WebPage(const WebPage&) = delete;
  WebPage& operator=(const WebPage&) = delete;

  double now() override { return brintle_host_now(); }

  std::optional<InputEvent> wait(const Screen& screen, double deadline,
                                 console::WaitFor /*what*/) override {
    for (;;) {
      if (!pending_.empty()) {
        InputEvent next = pending_.front();
        pending_.pop_front();
        return next;
      }
      double t = now();
      if (t >= deadline) return std::nullopt;
      double seconds = deadline - t;
      // The page shows nothing new until the program lets it run: this is
      // the moment to draw, unless the wait is shorter than a frame and a
      // frame was drawn a moment ago.
      if (seconds >= kFrameInterval || t - lastPresent_ >= kFrameInterval) present(screen, t);
      brintle_host_wait(seconds >= kLongestTimedWait ? -1.0 : seconds);
    }
  }

  // The log takes whole lines, as plain mode writes them: the rows of a line
  // that wrapped are joined.
  void rowFinished(std::string_view text, console::RowEnd end) override {
    line_.append(text);
    wrappedRows_.push_back(text.size());
    bool finished = end == console::RowEnd::Closed;
    std::string utf8 = console::toUtf8(line_);
    brintle_host_row(utf8.data(), static_cast<int>(utf8.size()), finished ? 1 : 0);
    if (finished) {
      line_.clear();
      wrappedRows_.clear();
    }
  }

  void rowReopened() override {
    if (wrappedRows_.empty()) return;
    line_.resize(line_.size() - wrappedRows_.back());
    wrappedRows_.pop_back();
  }

  void promptPending(std::string_view partial) override {
    std::string utf8 = console::toUtf8(line_ + std::string(partial));
    brintle_host_prompt(utf8.data(), static_cast<int>(utf8.size()));
  }

  // A key press in the page: what key_map.h says it means. Returns 0 when
  // the key is the browser's, 1 when it was taken, 2 when the page is to
  // switch full screen.
  int takeKey(std::string_view key, int modifiers) {
    web::KeyAction action = web::actionOfKey(key, modifiers);
    switch (action.kind) {
      case web::KeyAction::Kind::Browser:
        return 0;
      case web::KeyAction::Kind::Event:
        push(action.event);
        return 1;
      case web::KeyAction::Kind::Mute:
        sound_.toggleMute();
        return 1;
      case web::KeyAction::Kind::FullScreen:
        return 2;
    }
    return 0;
  }

  void takeText(std::string_view utf8) {
    for (const InputEvent& event : web::textEvents(utf8)) push(event);
  }

 private:
  static constexpr std::size_t kBytes =
      std::size_t{console::kScreenWidth} * console::kScreenHeight * 4;

  void push(const InputEvent& event) {
    if (pending_.size() < kMostPending) pending_.push_back(event);
  }

  void present(const Screen& screen, double t) {
    lastPresent_ = t;
    bool all = false;
    if (screen.palette != shownPalette_ || screen.textPalette != shownTextPalette_ || !drawnOnce_) {
      shownPalette_ = screen.palette;
      shownTextPalette_ = screen.textPalette;
      for (std::size_t i = 0; i < lut_.size(); ++i) {
        lut_[i] = rgbOfColourCode(shownPalette_[i]);
        textLut_[i] = rgbOfColourCode(shownTextPalette_[i]);
      }
      textLut_[0] = lut_[0];  // the background is the screen's, also under the text
      all = true;
      drawnOnce_ = true;
    }
    // Changed row bands, a run of neighbours at a time.
    int row = 0;
    while (row < console::kTextRows) {
      if (!all && screen.rowVersion[row] == shownRows_[row]) {
        ++row;
        continue;
      }
      int end = row + 1;
      while (end < console::kTextRows && (all || screen.rowVersion[end] != shownRows_[end])) ++end;
      draw(screen, row, end);
      for (int r = row; r < end; ++r) shownRows_[r] = screen.rowVersion[r];
      row = end;
    }
    CursorLook look = cursorLook(screen);
    if (look != shownCursor_) {
      shownCursor_ = look;
      brintle_host_cursor(look[0], look[1], look[2], look[3]);
    }
  }

  // Text rows first..end-1 (0-based), their 14 pixel rows each, as RGBA.
  void draw(const Screen& screen, int first, int end) {
    const int top = first * console::kCellHeight;
    const int rows = (end - first) * console::kCellHeight;
    const std::size_t start = static_cast<std::size_t>(top) * console::kScreenWidth;
    const std::size_t count = static_cast<std::size_t>(rows) * console::kScreenWidth;
    // The text window's glyphs take the text's own colours.
    const std::size_t textStart =
        static_cast<std::size_t>(console::kTextPalettePixelRow) * console::kScreenWidth;
    for (std::size_t i = start; i < start + count; ++i) {
      const auto& colours = i >= textStart ? textLut_ : lut_;
      std::uint32_t rgb = colours[screen.pixels[i] & 0x0F];
      std::uint8_t* out = &rgba_[i * 4];
      out[0] = static_cast<std::uint8_t>(rgb >> 16);
      out[1] = static_cast<std::uint8_t>(rgb >> 8);
      out[2] = static_cast<std::uint8_t>(rgb);
    }
    brintle_host_draw(&rgba_[start * 4], top, rows);
  }

  // An underline cursor in the cell where typing goes, in the colour of what
  // was typed just before it, else light grey; the page blinks it.
  static CursorLook cursorLook(const Screen& screen) {
    int row = screen.cursorRow;
    int column = screen.cursorColumn;
    bool inside =
        row >= 1 && row <= console::kTextRows && column >= 1 && column <= console::kTextColumns;
    if (!screen.typing || !inside) return {};
    int attribute = 7;
    if (column > 1 && screen.cell(row, column - 1).printed) {
      attribute = screen.cell(row, column - 1).attribute & 0x0F;
    }
    int colour = screen.palette[static_cast<std::size_t>(attribute)];
    return {1, row, column, static_cast<int>(rgbOfColourCode(colour))};
  }

  SoundOut& sound_;
  std::vector<std::uint8_t> rgba_;
  std::array<std::uint32_t, 16> lut_{};
  std::array<std::uint32_t, 16> textLut_{};
  std::array<std::uint8_t, 16> shownPalette_{};
  std::array<std::uint8_t, 16> shownTextPalette_{};
  std::array<std::uint64_t, console::kTextRows> shownRows_{};
  CursorLook shownCursor_{};
  bool drawnOnce_ = false;
  double lastPresent_ = -1.0e9;
  std::deque<InputEvent> pending_;
  // The log's line so far: the rows of it that ended by a wrap, and their
  // lengths, for a Backspace that goes back over a wrap.
  std::string line_;
  std::vector<std::size_t> wrappedRows_;
};

}  // namespace

std::unique_ptr<SoundOut> openWebSpeaker() { return std::make_unique<WebSpeaker>(); }

std::unique_ptr<console::Device> openWebPage(SoundOut& sound) {
  return std::make_unique<WebPage>(sound);
}

void webRunEnded(int status, const char* failure) { brintle_host_ended(status, failure); }

}  // namespace devices

// The page's key and text events, handed in with the device that
// brintle_host_attach gave it.
extern "C" EMSCRIPTEN_KEEPALIVE int brintle_web_key(void* page, const char* key, int modifiers) {
  if (page == nullptr) return 0;
  return static_cast<devices::WebPage*>(page)->takeKey(key, modifiers);
}

extern "C" EMSCRIPTEN_KEEPALIVE void brintle_web_text(void* page, const char* utf8) {
  if (page != nullptr) static_cast<devices::WebPage*>(page)->takeText(utf8);
}
