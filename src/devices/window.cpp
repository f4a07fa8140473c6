// The SDL2 window: shows the screen's palette-index pixels through a
// streaming texture and turns SDL's keyboard events into input events.

#include "devices/window.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <deque>
#include <optional>
#include <string_view>

#include "console/codepage.h"
#include "devices/quiet_stderr.h"

namespace devices {
namespace {

using console::InputEvent;
using console::Screen;

// The screen is shown at 4:3: its 350 rows are stretched over 480.
constexpr int kLogicalWidth = 640;
constexpr int kLogicalHeight = 480;
constexpr double kRowScale = static_cast<double>(kLogicalHeight) / console::kScreenHeight;

// The cursor: an underline over cell rows 11 and 12 of 14, on for 8 frames and
// off for 8 at 60 Hz, like a PC's.
constexpr int kCursorTop = 11;
constexpr int kCursorLines = 2;
constexpr double kBlinkHalfPeriod = 8.0 / 60.0;
// Like many terminals, the cursor stops blinking (and stays on) this long
// after it last moved: each blink costs a whole frame, which is cheap on a GPU
// but not on a software rasterizer, and a prompt may wait for hours.
constexpr double kBlinkFor = 10.0;

constexpr int kDefaultRefreshHz = 60;
// No colour code is 255: the first frame always builds its colour table.
constexpr std::array<std::uint8_t, 16> kNoPalette = {255, 255, 255, 255, 255, 255, 255, 255,
                                                     255, 255, 255, 255, 255, 255, 255, 255};
constexpr int kLongestSleepMs = 10000;
constexpr int kBreakStatus = 130;  // Ctrl+C: the status of a break

// The video drivers that put a window where a person can see it. SDL falls
// back to others (offscreen, dummy, and kmsdrm, which from a remote login
// would take over the machine's own screen), so those are used only when
// SDL_VIDEODRIVER names them.
constexpr const char* kDisplayDrivers[] = {"x11", "wayland"};

// Starts SDL video on a display: the driver SDL_VIDEODRIVER names, or else
// the first of kDisplayDrivers that finds one. False when there is none.
bool startVideo() {
  const char* named = SDL_getenv("SDL_VIDEODRIVER");
  if (named != nullptr && *named != '\0') return SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
  for (const char* driver : kDisplayDrivers) {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, driver);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) return true;
  }
  SDL_ResetHint(SDL_HINT_VIDEODRIVER);
  return false;
}

// The PC scan codes of the keys that have no character. F8 and F11 belong to
// the window (mute, full screen) and never reach the program. The keypad's
// keys count only while Num Lock is off; with it on they type digits.
struct ScanCode {
  SDL_Keycode key;
  std::uint8_t code;
  bool keypad;
};
// clang-format off
constexpr std::array<ScanCode, 33> kScanCodes = {{
    // SDL key,      scan code, a keypad key
    {SDLK_ESCAPE,     0x01, false},
    {SDLK_TAB,        0x0F, false},
    {SDLK_F1,         0x3B, false},
    {SDLK_F2,         0x3C, false},
    {SDLK_F3,         0x3D, false},
    {SDLK_F4,         0x3E, false},
    {SDLK_F5,         0x3F, false},
    {SDLK_F6,         0x40, false},
    {SDLK_F7,         0x41, false},
    {SDLK_F9,         0x43, false},
    {SDLK_F10,        0x44, false},
    {SDLK_F12,        0x86, false},
    {SDLK_HOME,       0x47, false},
    {SDLK_UP,         0x48, false},
    {SDLK_PAGEUP,     0x49, false},
    {SDLK_LEFT,       0x4B, false},
    {SDLK_RIGHT,      0x4D, false},
    {SDLK_END,        0x4F, false},
    {SDLK_DOWN,       0x50, false},
    {SDLK_PAGEDOWN,   0x51, false},
    {SDLK_INSERT,     0x52, false},
    {SDLK_DELETE,     0x53, false},
    {SDLK_KP_7,       0x47, true},
    {SDLK_KP_8,       0x48, true},
    {SDLK_KP_9,       0x49, true},
    {SDLK_KP_4,       0x4B, true},
    {SDLK_KP_5,       0x4C, true},
    {SDLK_KP_6,       0x4D, true},
    {SDLK_KP_1,       0x4F, true},
    {SDLK_KP_2,       0x50, true},
    {SDLK_KP_3,       0x51, true},
    {SDLK_KP_0,       0x52, true},
    {SDLK_KP_PERIOD,  0x53, true},
}};
// clang-format on

std::optional<std::uint8_t> scanCodeOf(SDL_Keycode key, Uint16 mod) {
  for (const ScanCode& entry : kScanCodes) {
    if (entry.key != key) continue;
    if (entry.keypad && (mod & KMOD_NUM) != 0) return std::nullopt;  // a digit comes as text
    return entry.code;
  }
  return std::nullopt;
}

InputEvent eventOf(InputEvent::Kind kind) {
  InputEvent event;
  event.kind = kind;
  if (kind == InputEvent::Kind::Enter) event.ch = 13;
  if (kind == InputEvent::Kind::Backspace) event.ch = 8;
  return event;
}

std::uint32_t argbOfColourCode(int code) {
  console::Rgb rgb = console::rgbOfColourCode(code);
  return 0xFF000000u | (std::uint32_t{rgb.r} << 16) | (std::uint32_t{rgb.g} << 8) | rgb.b;
}

// What the cursor looks like in one frame.
struct CursorLook {
  bool visible = false;
  int row = 0;
  int column = 0;
  std::uint32_t argb = 0;
  bool operator==(const CursorLook&) const = default;
};

class Window final : public console::Device {
 public:
  explicit Window(SoundOut& sound) : sound_(sound) {}
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  ~Window() override {
    // The audio thread must stop pushing events before the event queue goes.
    if (waker_ != nullptr) waker_->setWindowWake(false);
    if (texture_ != nullptr) SDL_DestroyTexture(texture_);
    if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
    if (window_ != nullptr) SDL_DestroyWindow(window_);
    if (initialised_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }

  bool open() {
    // A conversation program has no reason to keep the screen saver away.
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    {
      // Without a display, the display libraries say so on standard error;
      // the caller has its own word for it.
      QuietStandardError quiet;
      if (!startVideo()) return false;
    }
    initialised_ = true;

    // The largest whole multiple of 640 x 480 that leaves some desktop free.
    int scale = 1;
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0) {
      scale = std::max(
          1, std::min(usable.w * 9 / 10 / kLogicalWidth, usable.h * 9 / 10 / kLogicalHeight));
    }
    window_ = SDL_CreateWindow("Brintle", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               kLogicalWidth * scale, kLogicalHeight * scale,
                               SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (window_ == nullptr) return false;
    SDL_SetWindowMinimumSize(window_, kLogicalWidth / 2, kLogicalHeight / 2);

    // No vsync: a present that waits for the display would hold up the
    // program between two tones; frames are paced by the clock instead.
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED);
    if (renderer_ == nullptr) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    if (renderer_ == nullptr) return false;
    if (SDL_RenderSetLogicalSize(renderer_, kLogicalWidth, kLogicalHeight) != 0) return false;
    if (!createTexture()) return false;

    readRefreshRate();
    SDL_StartTextInput();
    waker_ = dynamic_cast<WindowWaker*>(&sound_);
    if (waker_ != nullptr) waker_->setWindowWake(true);
    return true;
  }

  double now() override {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  }

  std::optional<InputEvent> wait(const Screen& screen, double deadline,
                                 console::WaitFor /*what*/) override {
    for (;;) {
      SDL_Event event;
      while (SDL_PollEvent(&event) != 0) take(event);

      double t = now();
      followCursor(screen, t);
      if (changed(screen, t) && t - lastPresent_ >= frameInterval_) present(screen, t);

      if (quit_) return quitEvent_;
      if (!pending_.empty()) {
        InputEvent next = pending_.front();
        pending_.pop_front();
        return next;
      }
      if (woken_) {
        // The sound clock moved: let the console look at it again.
        woken_ = false;
        return std::nullopt;
      }
      if (t >= deadline) return std::nullopt;

      double wake = deadline;
      if (changed(screen, t)) wake = std::min(wake, lastPresent_ + frameInterval_);
      if (screen.typing && t < blinkOrigin_ + kBlinkFor) wake = std::min(wake, nextBlink(t));
      double ms = std::ceil((wake - t) * 1000.0);
      int timeout = ms >= kLongestSleepMs ? kLongestSleepMs : std::max(1, static_cast<int>(ms));
      if (SDL_WaitEventTimeout(&event, timeout) != 0) take(event);
    }
  }

  Frame frame() {
    Frame result;
    draw();
    SDL_Rect viewport;
    SDL_RenderGetViewport(renderer_, &viewport);
    float scaleX = 1.0f;
    float scaleY = 1.0f;
    SDL_RenderGetScale(renderer_, &scaleX, &scaleY);
    int outputWidth = 0;
    int outputHeight = 0;
    if (SDL_GetRendererOutputSize(renderer_, &outputWidth, &outputHeight) != 0) return result;
    int width = std::min(outputWidth, static_cast<int>(std::lround(viewport.w * scaleX)));
    int height = std::min(outputHeight, static_cast<int>(std::lround(viewport.h * scaleY)));
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height);
    if (width <= 0 || height <= 0 ||
        SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_ARGB8888, pixels.data(),
                             width * 4) != 0) {
      return result;
    }
    for (std::uint32_t& p : pixels) p &= 0xFFFFFFu;
    result.width = width;
    result.height = height;
    result.rgb = std::move(pixels);
    return result;
  }

 private:
  bool createTexture() {
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                 console::kScreenWidth, console::kScreenHeight);
    if (texture_ == nullptr) return false;
    SDL_SetTextureScaleMode(texture_, SDL_ScaleModeNearest);
    SDL_SetTextureBlendMode(texture_, SDL_BLENDMODE_NONE);
    uploadAll_ = true;
    return true;
  }

  void readRefreshRate() {
    SDL_DisplayMode mode;
    int hz = kDefaultRefreshHz;
    if (SDL_GetWindowDisplayMode(window_, &mode) == 0 && mode.refresh_rate > 0) {
      hz = std::clamp(mode.refresh_rate, 24, 240);
    }
    frameInterval_ = 1.0 / hz;
  }

  // ---- Input ---------------------------------------------------------------

  void quit(int status) {
    quit_ = true;
    quitEvent_ = eventOf(InputEvent::Kind::Quit);
    quitEvent_.exitStatus = status;
  }

  void take(const SDL_Event& event) {
    switch (event.type) {
      case SDL_QUIT:
        quit(0);
        break;
      case SDL_WINDOWEVENT:
        takeWindowEvent(event.window);
        break;
      case SDL_RENDER_TARGETS_RESET:
        uploadAll_ = true;
        break;
      case SDL_RENDER_DEVICE_RESET:
        // The texture went with the device; a new one gets everything.
        SDL_DestroyTexture(texture_);
        texture_ = nullptr;
        if (!createTexture()) quit(1);
        break;
      case SDL_KEYDOWN:
        takeKey(event.key);
        break;
      case SDL_TEXTINPUT:
        takeText(event.text.text);
        break;
      case SDL_USEREVENT:
        if (event.user.code == kSoundWakeCode) woken_ = true;
        break;
      default:
        break;
    }
  }

  void takeWindowEvent(const SDL_WindowEvent& event) {
    switch (event.event) {
      case SDL_WINDOWEVENT_CLOSE:
        quit(0);
        break;
      case SDL_WINDOWEVENT_DISPLAY_CHANGED:
        readRefreshRate();
        exposed_ = true;
        break;
      case SDL_WINDOWEVENT_EXPOSED:
      case SDL_WINDOWEVENT_SHOWN:
      case SDL_WINDOWEVENT_RESTORED:
      case SDL_WINDOWEVENT_SIZE_CHANGED:
        exposed_ = true;
        break;
      default:
        break;
    }
  }

  void takeKey(const SDL_KeyboardEvent& event) {
    SDL_Keycode key = event.keysym.sym;
    Uint16 mod = event.keysym.mod;
    bool enter = key == SDLK_RETURN || key == SDLK_KP_ENTER || key == SDLK_RETURN2;
    if ((enter && (mod & KMOD_ALT) != 0) || key == SDLK_F11) {
      if (event.repeat == 0) toggleFullScreen();
      return;
    }
    if (key == SDLK_F8) {
      if (event.repeat == 0) sound_.toggleMute();
      return;
    }
    if (key == SDLK_c && (mod & KMOD_CTRL) != 0) {
      quit(kBreakStatus);
      return;
    }
    if (enter) {
      pending_.push_back(eventOf(InputEvent::Kind::Enter));
    } else if (key == SDLK_BACKSPACE) {
      pending_.push_back(eventOf(InputEvent::Kind::Backspace));
    } else if (std::optional<std::uint8_t> code = scanCodeOf(key, mod)) {
      InputEvent keyEvent = eventOf(InputEvent::Kind::Key);
      keyEvent.code = *code;
      pending_.push_back(keyEvent);
    }
    // Keys with a character arrive as SDL_TEXTINPUT; modifiers give nothing.
  }

  void takeText(std::string_view utf8) {
    while (std::optional<char32_t> point = console::decodeUtf8(utf8)) {
      std::optional<std::uint8_t> byte = console::fromUnicode(*point);
      InputEvent event = eventOf(byte ? InputEvent::Kind::Character : InputEvent::Kind::Refused);
      event.ch = byte.value_or(0);
      pending_.push_back(event);
    }
  }

  void toggleFullScreen() {
    bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    exposed_ = true;
  }

  // ---- Showing ---------------------------------------------------------------

  // A cursor that moved, or a line that began, shows the cursor at once.
  void followCursor(const Screen& screen, double t) {
    bool moved = screen.cursorRow != cursorRow_ || screen.cursorColumn != cursorColumn_;
    if (moved || (screen.typing && !typing_)) blinkOrigin_ = t;
    cursorRow_ = screen.cursorRow;
    cursorColumn_ = screen.cursorColumn;
    typing_ = screen.typing;
  }

  double nextBlink(double t) const {
    double halves = std::floor((t - blinkOrigin_) / kBlinkHalfPeriod) + 1.0;
    return blinkOrigin_ + halves * kBlinkHalfPeriod;
  }

  CursorLook cursorLook(const Screen& screen, double t) const {
    CursorLook look;
    int row = screen.cursorRow;
    int column = screen.cursorColumn;
    bool inside =
        row >= 1 && row <= console::kTextRows && column >= 1 && column <= console::kTextColumns;
    double phase = std::fmod(t - blinkOrigin_, 2.0 * kBlinkHalfPeriod);
    bool blinking = t < blinkOrigin_ + kBlinkFor;
    if (!screen.typing || !inside || (blinking && phase >= kBlinkHalfPeriod)) return look;
    look.visible = true;
    look.row = row;
    look.column = column;
    // In the colour of what was typed just before it, else light grey.
    int attribute = 7;
    if (column > 1 && screen.cell(row, column - 1).printed) {
      attribute = screen.cell(row, column - 1).attribute & 0x0F;
    }
    look.argb = argbOfColourCode(screen.palette[static_cast<std::size_t>(attribute)]);
    return look;
  }

  bool changed(const Screen& screen, double t) const {
    return uploadAll_ || exposed_ || screen.paletteVersion != shownPaletteVersion_ ||
           screen.rowVersion != shownRows_ || cursorLook(screen, t) != shownCursor_;
  }

  void present(const Screen& screen, double t) {
    if (screen.palette != shownPalette_) {
      shownPalette_ = screen.palette;
      for (std::size_t i = 0; i < lut_.size(); ++i) lut_[i] = argbOfColourCode(shownPalette_[i]);
      uploadAll_ = true;
    }
    shownPaletteVersion_ = screen.paletteVersion;
    // Changed row bands, a run of neighbours at a time.
    int row = 0;
    while (row < console::kTextRows) {
      if (!uploadAll_ && screen.rowVersion[row] == shownRows_[row]) {
        ++row;
        continue;
      }
      int end = row + 1;
      while (end < console::kTextRows &&
             (uploadAll_ || screen.rowVersion[end] != shownRows_[end])) {
        ++end;
      }
      upload(screen, row, end);
      for (int r = row; r < end; ++r) shownRows_[r] = screen.rowVersion[r];
      row = end;
    }
    uploadAll_ = false;
    exposed_ = false;
    shownCursor_ = cursorLook(screen, t);
    draw();
    SDL_RenderPresent(renderer_);
    lastPresent_ = t;
  }

  // Text rows first..end-1 (0-based), their 14 pixel rows each.
  void upload(const Screen& screen, int first, int end) {
    SDL_Rect band{0, first * console::kCellHeight, console::kScreenWidth,
                  (end - first) * console::kCellHeight};
    void* target = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(texture_, &band, &target, &pitch) != 0) return;
    for (int y = 0; y < band.h; ++y) {
      auto* out = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(target) +
                                                   static_cast<std::ptrdiff_t>(y) * pitch);
      const std::uint8_t* in =
          screen.pixels.data() + static_cast<std::size_t>(band.y + y) * console::kScreenWidth;
      for (int x = 0; x < console::kScreenWidth; ++x) out[x] = lut_[in[x] & 0x0F];
    }
    SDL_UnlockTexture(texture_);
  }

  // The last frame into the back buffer: letterbox, picture, cursor.
  void draw() {
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_Rect picture{0, 0, kLogicalWidth, kLogicalHeight};
    SDL_RenderCopy(renderer_, texture_, nullptr, &picture);
    if (shownCursor_.visible) {
      double top = ((shownCursor_.row - 1) * console::kCellHeight + kCursorTop) * kRowScale;
      SDL_FRect bar{static_cast<float>((shownCursor_.column - 1) * console::kCellWidth),
                    static_cast<float>(top), static_cast<float>(console::kCellWidth),
                    static_cast<float>(kCursorLines * kRowScale)};
      std::uint32_t c = shownCursor_.argb;
      SDL_SetRenderDrawColor(renderer_, static_cast<Uint8>(c >> 16), static_cast<Uint8>(c >> 8),
                             static_cast<Uint8>(c), 255);
      SDL_RenderFillRectF(renderer_, &bar);
    }
  }

  SoundOut& sound_;
  WindowWaker* waker_ = nullptr;
  bool initialised_ = false;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  double frameInterval_ = 1.0 / kDefaultRefreshHz;
  double lastPresent_ = -1.0e9;

  // What the last frame showed.
  std::array<std::uint64_t, console::kTextRows> shownRows_{};
  std::uint64_t shownPaletteVersion_ = 0;
  std::array<std::uint8_t, 16> shownPalette_ = kNoPalette;
  std::array<std::uint32_t, 16> lut_{};
  CursorLook shownCursor_{};
  bool uploadAll_ = true;  // the texture's contents are not the screen's
  bool exposed_ = true;    // the window needs the frame again

  // The cursor as last seen, for the blink's phase.
  int cursorRow_ = 0;
  int cursorColumn_ = 0;
  bool typing_ = false;
  double blinkOrigin_ = 0.0;

  std::deque<InputEvent> pending_;  // taken from SDL, not yet handed over
  bool woken_ = false;
  bool quit_ = false;
  InputEvent quitEvent_{};
};

}  // namespace

std::unique_ptr<console::Device> openWindow(SoundOut& sound) {
  auto window = std::make_unique<Window>(sound);
  if (!window->open()) return nullptr;
  return window;
}

Frame windowFrame(console::Device& device) {
  auto* window = dynamic_cast<Window*>(&device);
  if (window == nullptr) return {};
  return window->frame();
}

}  // namespace devices
