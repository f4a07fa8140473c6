// The SDL2 window: composes the screen's palette-index pixels, scales them
// to the window's size itself (software path) or has the GPU do it, and
// turns SDL's keyboard events into input events.

#include "devices/window/window.h"

#include <SDL.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <glob.h>
#endif

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/codepage.h"
#include "console/keys.h"
#include "console/paste.h"
#include "devices/shared/sdl_library.h"
#include "devices/shared/steady_clock.h"
#include "devices/shared/title.h"
#include "devices/window/compose.h"
#include "devices/window/cursor.h"
#include "devices/window/geometry.h"
#include "devices/window/icon_pixels.h"
#include "devices/window/render_path.h"
#include "devices/window/scaler.h"
#include "devices/window/window_icon.h"
#include "devices/window/window_size.h"
#include "devices/window/workers.h"
#include "devices/window/x11_desktop.h"
#include "platform/quiet_stderr.h"

namespace devices {
namespace {

using console::InputEvent;
using console::Screen;
using namespace console::keys;
using window::CursorLook;
using window::Rect;
using window::RenderPath;

using window::kLogicalHeight;
using window::kLogicalWidth;

constexpr int kDefaultRefreshHz = 60;
// No colour code is 255: the first frame always builds its colour table.
constexpr std::array<std::uint8_t, 16> kNoPalette = {255, 255, 255, 255, 255, 255, 255, 255,
                                                     255, 255, 255, 255, 255, 255, 255, 255};
constexpr int kLongestSleepMs = 10000;
// The pixel work from which a frame's composing and scaling are shared out
// among threads: a whole picture, never a blink or a row of text.
constexpr long long kSharedPixels = 200000;

// The video drivers that put a window where a person can see it. SDL falls
// back to others (offscreen, dummy, and kmsdrm, which from a remote login
// would take over the machine's own screen), so those are used only when
// SDL_VIDEODRIVER names them.
#ifdef _WIN32
constexpr const char* kDisplayDrivers[] = {"windows"};
#else
constexpr const char* kDisplayDrivers[] = {"x11", "wayland"};
#endif

#ifdef _WIN32
// A program started from Explorer gets a console of its own beside the
// window: it is hidden while the window is the front end. One started from a
// console shares that console with its shell, which stays as it is.
void hideOwnConsole() {
  DWORD processes[2];
  if (GetConsoleProcessList(processes, 2) == 1) ShowWindow(GetConsoleWindow(), SW_HIDE);
}
#endif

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
    // SDL key        scan code       a keypad key
    {SDLK_ESCAPE,     kScanEscape,    false},
    {SDLK_TAB,        kScanTab,       false},
    {SDLK_F1,         kScanF1,        false},
    {SDLK_F2,         scanOfF(2),     false},
    {SDLK_F3,         scanOfF(3),     false},
    {SDLK_F4,         scanOfF(4),     false},
    {SDLK_F5,         scanOfF(5),     false},
    {SDLK_F6,         scanOfF(6),     false},
    {SDLK_F7,         scanOfF(7),     false},
    {SDLK_F9,         scanOfF(9),     false},
    {SDLK_F10,        scanOfF(10),    false},
    {SDLK_F12,        kScanF12,       false},
    {SDLK_HOME,       kScanHome,      false},
    {SDLK_UP,         kScanUp,        false},
    {SDLK_PAGEUP,     kScanPageUp,    false},
    {SDLK_LEFT,       kScanLeft,      false},
    {SDLK_RIGHT,      kScanRight,     false},
    {SDLK_END,        kScanEnd,       false},
    {SDLK_DOWN,       kScanDown,      false},
    {SDLK_PAGEDOWN,   kScanPageDown,  false},
    {SDLK_INSERT,     kScanInsert,    false},
    {SDLK_DELETE,     kScanDelete,    false},
    {SDLK_KP_7,       kScanHome,      true},
    {SDLK_KP_8,       kScanUp,        true},
    {SDLK_KP_9,       kScanPageUp,    true},
    {SDLK_KP_4,       kScanLeft,      true},
    {SDLK_KP_5,       kScanCentre,    true},
    {SDLK_KP_6,       kScanRight,     true},
    {SDLK_KP_1,       kScanEnd,       true},
    {SDLK_KP_2,       kScanDown,      true},
    {SDLK_KP_3,       kScanPageDown,  true},
    {SDLK_KP_0,       kScanInsert,    true},
    {SDLK_KP_PERIOD,  kScanDelete,    true},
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

// Wakes the window from the audio thread (its wake callback): at most one
// wake-up waits in the queue.
void pushSoundWake() {
  if (SDL_HasEvent(SDL_USEREVENT)) return;
  SDL_Event event{};
  event.type = SDL_USEREVENT;
  event.user.code = kSoundWakeCode;
  SDL_PushEvent(&event);
}

// Whether the machine has a GPU render node: without one, a GL renderer
// would be a software rasteriser that costs far more than our own path.
bool hasGpuRenderNode() {
#ifdef _WIN32
  // Every Windows has Direct3D, which SDL renders with.
  return true;
#else
  glob_t found{};
  bool any = glob("/dev/dri/renderD*", 0, nullptr, &found) == 0 && found.gl_pathc > 0;
  globfree(&found);
  return any;
#endif
}

RenderPath renderPathHere() {
  window::RenderEnvironment environment;
  environment.gpuRenderNode = hasGpuRenderNode();
  environment.renderDriver = std::getenv("SDL_RENDER_DRIVER");
  environment.alwaysSoftware = std::getenv("LIBGL_ALWAYS_SOFTWARE");
  environment.galliumDriver = std::getenv("GALLIUM_DRIVER");
  return window::chooseRenderPath(environment);
}

SDL_Rect sdlRect(const Rect& r) { return SDL_Rect{r.x, r.y, r.w, r.h}; }

class Window final : public WindowDevice {
 public:
  explicit Window(SoundOut& sound) : sound_(sound) {}
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  ~Window() override {
    // The audio thread must stop pushing events before the event queue goes.
    if (wakeHandedOver_) sound_.setWake({});
    destroyTextures();
    if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
    if (window_ != nullptr) SDL_DestroyWindow(window_);
    if (initialised_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }

  bool open() {
    // A conversation program has no reason to keep the screen saver away.
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    // Chosen before anything can load a GL library: the software path never
    // does, and SDL must not put a renderer behind the window's surface.
    RenderPath path = renderPathHere();
    if (path == RenderPath::Software) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    {
      // Without a display, the display libraries say so on standard error;
      // the caller has its own word for it.
      platform::QuietStandardError quiet;
      if (!startVideo()) return false;
    }
    initialised_ = true;

    // The first place is worked out with a title bar assumed, and checked
    // against the real borders once the window is framed (fitToDisplay).
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) {
      usable = SDL_Rect{0, 0, kLogicalWidth, kLogicalHeight + window::kAssumedBorders.top};
    }
    usable_ = Rect{usable.x, usable.y, usable.w, usable.h};
    Rect place = window::firstWindowPlace(usable_, window::kAssumedBorders);
#ifndef _WIN32
    // An X window manager takes the place asked for before it has framed the
    // window as the frame's corner; Windows takes it as the window's own.
    place.x -= window::kAssumedBorders.left;
    place.y -= window::kAssumedBorders.top;
#endif
    // Made hidden, with the flags its renderer needs, so that SDL never has
    // to make it again, and shown once its size limits and icon are set, as
    // early as a window can be: what comes before its first frame (the
    // surface or renderer, the program's first screen) is drawn while the
    // display maps it.
    Uint32 flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
#ifndef _WIN32
    // On Windows the accelerated renderer is Direct3D's, which needs no GL.
    if (path == RenderPath::Accelerated) flags |= SDL_WINDOW_OPENGL;
#endif
    window_ = SDL_CreateWindow(std::string(titleFor(sound_.muted())).c_str(), place.x, place.y,
                               place.w, place.h, flags);
    if (window_ == nullptr) return false;
    setMinimumSize(place);
    setIcon();
    SDL_ShowWindow(window_);
    fitToDisplay();
    readDesktop();

    // No vsync: a present that waits for the display would hold up the
    // program between two tones; frames are paced by the clock instead.
    if (path == RenderPath::Accelerated) {
      renderer_ =
          SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE);
      if (renderer_ == nullptr) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    }
    if (renderer_ == nullptr) {
      // Our pixels are 32-bit: a surface of another depth gets them through
      // SDL's own software renderer, which converts; a display that gives no
      // surface (Wayland) through whichever renderer it has.
      SDL_Surface* surface = SDL_GetWindowSurface(window_);
      if (surface == nullptr) {
        renderer_ = SDL_CreateRenderer(window_, -1, 0);
        if (renderer_ == nullptr) return false;
      } else if (surface->format->BytesPerPixel != 4) {
        renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
        if (renderer_ == nullptr) return false;
      }
    }

#ifdef _WIN32
    hideOwnConsole();
#endif
    readRefreshRate();
    SDL_StartTextInput();
    sound_.setWake(pushSoundWake);
    wakeHandedOver_ = true;
    return true;
  }

  double now() override { return steadySeconds() - start_; }

  std::optional<InputEvent> wait(const Screen& screen, double deadline,
                                 console::WaitFor /*what*/) override {
    // After a sleep that ended with nothing, SDL has just looked at the
    // display: looking again would only ask it for nothing more.
    bool sleptThrough = false;
    for (;;) {
      SDL_Event event;
      if (!sleptThrough) {
        while (SDL_PollEvent(&event) != 0) take(event);
      }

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

      // Asleep until the deadline, a frame that is owed, or the cursor's next
      // turn on or off; nothing else wakes the window but an event.
      double wake = deadline;
      if (changed(screen, t)) wake = std::min(wake, lastPresent_ + frameInterval_);
      if (screen.typing) wake = std::min(wake, blinkOrigin_ + window::nextBlink(t - blinkOrigin_));
      double ms = std::ceil((wake - t) * 1000.0);
      int timeout = ms >= kLongestSleepMs ? kLongestSleepMs : std::max(1, static_cast<int>(ms));
      sleptThrough = SDL_WaitEventTimeout(&event, timeout) == 0;
      if (!sleptThrough) take(event);
    }
  }

  Frame frame() override {
    Frame result;
    int width = scaler_.outputWidth();
    int height = scaler_.outputHeight();
    if (!shown_ || width <= 0 || height <= 0) return result;
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height);
    if (renderer_ != nullptr) {
      // The back buffer holds nothing certain after a present: draw again.
      render();
      if (SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_ARGB8888, pixels.data(),
                               width * 4) != 0) {
        return result;
      }
    } else {
      SDL_Surface* surface = SDL_GetWindowSurface(window_);
      if (surface == nullptr || surface->w != width || surface->h != height ||
          SDL_ConvertPixels(width, height, surface->format->format, surface->pixels, surface->pitch,
                            SDL_PIXELFORMAT_ARGB8888, pixels.data(), width * 4) != 0) {
        return result;
      }
    }
    for (std::uint32_t& p : pixels) p &= 0xFFFFFFu;
    result.width = width;
    result.height = height;
    result.rgb = std::move(pixels);
    return result;
  }

  bool desktopAsksForLessMotion() override { return lessMotion_; }

  void resize(int width, int height) override {
    SDL_SetWindowSize(window_, width, height);
    exposed_ = true;
  }

 private:
  // A user can make the window as small as kMinimumSize, or as its first
  // size where the display is smaller than that.
  void setMinimumSize(const Rect& place) {
    SDL_SetWindowMinimumSize(window_, std::min(place.w, window::kMinimumSize.width),
                             std::min(place.h, window::kMinimumSize.height));
  }

  // Once the window is framed, its real borders are known (none without a
  // window manager): where the window with them is not the first size they
  // give, or does not lie wholly inside the usable area, it is made that
  // size and put in that place.
  void fitToDisplay() {
    SDL_PumpEvents();  // the window manager's word on the borders
    window::Borders borders;
    if (SDL_GetWindowBordersSize(window_, &borders.top, &borders.left, &borders.bottom,
                                 &borders.right) != 0) {
      borders = {};
    }
    Rect want = window::firstWindowPlace(usable_, borders);
    Rect now;
    SDL_GetWindowPosition(window_, &now.x, &now.y);
    SDL_GetWindowSize(window_, &now.w, &now.h);
    if (now.w == want.w && now.h == want.h && window::liesInside(now, borders, usable_)) return;
    setMinimumSize(want);
    SDL_SetWindowSize(window_, want.w, want.h);
    SDL_SetWindowPosition(window_, want.x, want.y);
  }

  // What the desktop says beside SDL: whether a window manager will take
  // the window to full screen, and whether the user asked for less motion
  // (X11's Gtk/EnableAnimations set to 0; Windows' client area animations
  // turned off).
  void readDesktop() {
#ifdef _WIN32
    BOOL animations = TRUE;
    if (SystemParametersInfoW(SPI_GETCLIENTAREAANIMATION, 0, &animations, 0) != 0) {
      lessMotion_ = animations == FALSE;
    }
#else
    if (std::unique_ptr<window::X11Desktop> desktop = window::X11Desktop::of(window_)) {
      managed_ = desktop->windowManagerRuns();
      lessMotion_ = desktop->setting("Gtk/EnableAnimations") == 0;
    }
#endif
  }

  // The icon a window manager, a task bar and Alt+Tab show, built into the
  // program so that it shows wherever the program runs from.
  void setIcon() {
    std::vector<std::uint32_t> pixels = window::iconPixels(window::kIconScale);
    int width = window::kIconWidth * window::kIconScale;
    int height = window::kIconHeight * window::kIconScale;
    SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(pixels.data(), width, height, 32,
                                                           width * 4, SDL_PIXELFORMAT_ARGB8888);
    if (icon == nullptr) return;  // a window without an icon still works
    SDL_SetWindowIcon(window_, icon);
    SDL_FreeSurface(icon);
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
    quitEvent_ = InputEvent::quit(status);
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
        // The prescaled target is drawn anew with every frame.
        exposed_ = true;
        break;
      case SDL_RENDER_DEVICE_RESET:
        // The textures went with the device; new ones get everything.
        destroyTextures();
        composeAll_ = true;
        break;
      case SDL_KEYDOWN:
        takeKey(event.key);
        break;
      case SDL_TEXTINPUT:
        takeText(event.text.text);
        break;
      case SDL_MOUSEBUTTONDOWN:
        // The middle button types the primary selection, as in a terminal.
        if (event.button.button == SDL_BUTTON_MIDDLE) paste(SDL_GetPrimarySelectionText());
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
        exposed_ = true;
        break;
      case SDL_WINDOWEVENT_SIZE_CHANGED:
        // The window's surface is made anew, blank, even where a frame was
        // already drawn at this size before the event came.
        composeAll_ = true;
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
      if (event.repeat == 0) {
        sound_.toggleMute();
        SDL_SetWindowTitle(window_, std::string(titleFor(sound_.muted())).c_str());
      }
      return;
    }
    if (key == SDLK_c && (mod & KMOD_CTRL) != 0) {
      quit(kInterruptStatus);
      return;
    }
    if ((key == SDLK_v && (mod & KMOD_CTRL) != 0) ||
        (key == SDLK_INSERT && (mod & KMOD_SHIFT) != 0)) {
      paste(SDL_GetClipboardText());
      return;
    }
    if (enter) {
      pending_.push_back(InputEvent::enter());
    } else if (key == SDLK_BACKSPACE) {
      pending_.push_back(InputEvent::backspace());
    } else if (std::optional<std::uint8_t> code = scanCodeOf(key, mod)) {
      pending_.push_back(InputEvent::key(*code));
    }
    // Keys with a character arrive as SDL_TEXTINPUT; modifiers give nothing.
  }

  // Types the text of a clipboard (SDL's copy, freed here) as keys.
  void paste(char* text) {
    if (text == nullptr) return;
    for (const InputEvent& event : console::pastedKeys(text)) pending_.push_back(event);
    SDL_free(text);
  }

  void takeText(std::string_view utf8) {
    while (std::optional<char32_t> character = console::takeCharacter(utf8)) {
      std::optional<std::uint8_t> byte = console::typedByte(*character);
      pending_.push_back(byte ? InputEvent::character(*byte) : InputEvent::refused());
    }
  }

  void toggleFullScreen() {
    exposed_ = true;
    if (!managed_) {
      toggleOwnFullScreen();
      return;
    }
    bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  }

  // Without a window manager nobody takes a request for full screen (SDL
  // would take the display's size for the window's while the window stays
  // as it was): the window covers its display itself, and goes back to the
  // size and place it had.
  void toggleOwnFullScreen() {
    if (ownFullScreen_) {
      ownFullScreen_ = false;
      SDL_SetWindowSize(window_, windowed_.w, windowed_.h);
      SDL_SetWindowPosition(window_, windowed_.x, windowed_.y);
      return;
    }
    SDL_Rect display;
    if (SDL_GetDisplayBounds(std::max(0, SDL_GetWindowDisplayIndex(window_)), &display) != 0) {
      return;
    }
    SDL_GetWindowPosition(window_, &windowed_.x, &windowed_.y);
    SDL_GetWindowSize(window_, &windowed_.w, &windowed_.h);
    ownFullScreen_ = true;
    SDL_SetWindowPosition(window_, display.x, display.y);
    SDL_SetWindowSize(window_, display.w, display.h);
    SDL_RaiseWindow(window_);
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

  CursorLook cursorLook(const Screen& screen, double t) const {
    return window::cursorLook(screen, t - blinkOrigin_);
  }

  bool changed(const Screen& screen, double t) const {
    return composeAll_ || exposed_ || !shown_ || screen.paletteVersion != shownPaletteVersion_ ||
           screen.rowVersion != shownRows_ || cursorLook(screen, t) != shownCursor_;
  }

  // Where composed pixels go and what they are shown on: the window's
  // surface, or the renderer's textures: the screen at its own size and the
  // prescaled target drawn from it. False when there is no output to draw on.
  bool prepareOutput() {
    int width = 0;
    int height = 0;
    if (renderer_ != nullptr) {
      if (SDL_GetRendererOutputSize(renderer_, &width, &height) != 0) return false;
      if (screenTexture_ == nullptr) {
        screenTexture_ =
            SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                              console::kScreenWidth, console::kScreenHeight);
        if (screenTexture_ == nullptr) return false;
        SDL_SetTextureBlendMode(screenTexture_, SDL_BLENDMODE_NONE);
        format_ = SDL_PIXELFORMAT_ARGB8888;
        composeAll_ = true;
      }
    } else {
      // A new size gives a new surface (SDL makes it on this call).
      surface_ = SDL_GetWindowSurface(window_);
      if (surface_ == nullptr) return false;
      width = surface_->w;
      height = surface_->h;
      if (width != scaler_.outputWidth() || height != scaler_.outputHeight() ||
          surface_->format->format != format_) {
        format_ = surface_->format->format;
        composeAll_ = true;
      }
    }
    if (width != scaler_.outputWidth() || height != scaler_.outputHeight()) {
      scaler_ = window::Scaler(width, height);
      if (renderer_ != nullptr && !preparePrescaled()) return false;
    }
    return true;
  }

  // The GPU path's target of the prescaled size, copied to the window with
  // linear filtering. Where the renderer has no target textures, the
  // screen's own texture is copied with linear filtering instead (plain
  // bilinear, softer).
  bool preparePrescaled() {
    int width = scaler_.prescaledWidth();
    int height = scaler_.prescaledHeight();
    int shownWidth = 0;
    int shownHeight = 0;
    if (prescaled_ != nullptr &&
        SDL_QueryTexture(prescaled_, nullptr, nullptr, &shownWidth, &shownHeight) == 0 &&
        shownWidth == width && shownHeight == height) {
      return true;
    }
    if (prescaled_ != nullptr) SDL_DestroyTexture(prescaled_);
    prescaled_ = nullptr;
    if (SDL_RenderTargetSupported(renderer_)) {
      prescaled_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                     width, height);
    }
    SDL_SetTextureScaleMode(screenTexture_,
                            prescaled_ != nullptr ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
    if (prescaled_ != nullptr) {
      SDL_SetTextureScaleMode(prescaled_, SDL_ScaleModeLinear);
      SDL_SetTextureBlendMode(prescaled_, SDL_BLENDMODE_NONE);
    }
    return true;
  }

  void destroyTextures() {
    if (prescaled_ != nullptr) SDL_DestroyTexture(prescaled_);
    if (screenTexture_ != nullptr) SDL_DestroyTexture(screenTexture_);
    prescaled_ = nullptr;
    screenTexture_ = nullptr;
  }

  void present(const Screen& screen, double t) {
    if (!prepareOutput()) return;
    if (screen.palette != shownPalette_ || screen.textPalette != shownTextPalette_ ||
        colourFormat_ != format_) {
      shownPalette_ = screen.palette;
      shownTextPalette_ = screen.textPalette;
      colourFormat_ = format_;
      SDL_PixelFormat* format = SDL_AllocFormat(format_);
      if (format == nullptr) return;
      for (std::size_t i = 0; i < colours_.attribute.size(); ++i) {
        console::Rgb rgb = console::rgbOfColourCode(shownPalette_[i]);
        colours_.attribute[i] = SDL_MapRGB(format, rgb.r, rgb.g, rgb.b);
        console::Rgb text = console::rgbOfColourCode(shownTextPalette_[i]);
        colours_.text[i] = SDL_MapRGB(format, text.r, text.g, text.b);
      }
      colours_.letterbox = SDL_MapRGB(format, 0, 0, 0);
      SDL_FreeFormat(format);
      composeAll_ = true;
    }
    shownPaletteVersion_ = screen.paletteVersion;
    CursorLook cursor = cursorLook(screen, t);

    // What changed, in screen pixels: everything, or the bands of the text
    // rows that changed (neighbours together) and the cells the cursor left
    // and entered.
    std::vector<Rect> changes;
    if (composeAll_) {
      changes.push_back(Rect{0, 0, console::kScreenWidth, console::kScreenHeight});
    } else {
      int row = 0;
      while (row < console::kTextRows) {
        if (screen.rowVersion[row] == shownRows_[row]) {
          ++row;
          continue;
        }
        int end = row + 1;
        while (end < console::kTextRows && screen.rowVersion[end] != shownRows_[end]) ++end;
        changes.push_back(Rect{0, row * console::kCellHeight, console::kScreenWidth,
                               (end - row) * console::kCellHeight});
        row = end;
      }
      if (cursor != shownCursor_) {
        for (const CursorLook& look : {shownCursor_, cursor}) {
          if (look.visible) changes.push_back(window::cellRect(look.row, look.column));
        }
      }
    }
    for (const Rect& change : changes) composeRows(screen, cursor, change);

    // The output pixels that show them.
    std::vector<Rect> areas;
    if (composeAll_) {
      areas.push_back(Rect{0, 0, scaler_.outputWidth(), scaler_.outputHeight()});
    } else {
      for (const Rect& change : changes) areas.push_back(scaler_.outputOf(change));
    }
    std::erase_if(areas, [](const Rect& r) { return r.empty(); });
    if (renderer_ == nullptr) {
      for (const Rect& area : areas) scaleArea(screen, cursor, area);
    }
    shownRows_ = screen.rowVersion;
    shownCursor_ = cursor;
    composeAll_ = false;

    if (!shown_) {
      // The first frame: all of it goes to the display.
      shown_ = true;
      exposed_ = true;
    }
    if (exposed_) areas.assign(1, Rect{0, 0, scaler_.outputWidth(), scaler_.outputHeight()});
    exposed_ = false;
    showAreas(areas);
    lastPresent_ = t;
  }

  // Composes the screen's pixel rows that `change` covers, whole, into the
  // screen's texture (GPU path).
  void composeRows(const Screen& screen, const CursorLook& cursor, const Rect& change) {
    if (renderer_ == nullptr) return;
    int first = std::clamp(change.y, 0, console::kScreenHeight);
    int end = std::clamp(change.y + change.h, first, console::kScreenHeight);
    if (end == first) return;
    SDL_Rect rows{0, first, console::kScreenWidth, end - first};
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(screenTexture_, &rows, &pixels, &pitch) != 0) return;
    window::composeScreen(screen, colours_, cursor, first, end, static_cast<std::uint32_t*>(pixels),
                          pitch);
    SDL_UnlockTexture(screenTexture_);
  }

  // The bands a piece of pixel work of `pixels` in `rows` rows is cut into:
  // one below kSharedPixels (a blink, a text row), else a few for each
  // thread that shares it out.
  int bandsFor(long long pixels, int rows) {
    if (pixels < kSharedPixels || rows < 2) return 1;
    if (workers_ == nullptr) {
      // Made at the first large frame after the first, so that the launch
      // and a run that never changes the whole picture start no thread.
      if (!shown_) return 1;
      workers_ = std::make_unique<window::Workers>(window::Workers::forThisMachine());
    }
    // More bands than threads, so that a thread the system runs late
    // leaves its share to the others.
    return std::min(rows / 8 + 1, 4 * workers_->threads());
  }

  template <typename Job>
  void inBands(int bands, const Job& job) {
    if (bands <= 1 || workers_ == nullptr) {
      job(0);
      return;
    }
    workers_->run(bands, std::function<void(int)>(job));
  }

  // The software path: composes and scales the screen into an area of the
  // window's surface, in bands shared out among threads where it is large.
  void scaleArea(const Screen& screen, const CursorLook& cursor, const Rect& area) {
    if (SDL_MUSTLOCK(surface_) && SDL_LockSurface(surface_) != 0) return;
    const int bands = bandsFor(static_cast<long long>(area.w) * area.h, area.h);
    const window::ScreenScaler scaling(screen, colours_, cursor, scaler_, area);
    inBands(bands, [&](int band) {
      Rect part = area;
      part.y = area.y + area.h * band / bands;
      part.h = area.y + area.h * (band + 1) / bands - part.y;
      auto* origin = static_cast<std::uint8_t*>(surface_->pixels) +
                     static_cast<std::ptrdiff_t>(part.y) * surface_->pitch +
                     static_cast<std::ptrdiff_t>(part.x) * 4;
      scaling.scale(part, reinterpret_cast<std::uint32_t*>(origin), surface_->pitch);
    });
    if (SDL_MUSTLOCK(surface_)) SDL_UnlockSurface(surface_);
  }

  // The GPU path's drawing: the screen's texture prescaled into the target
  // (each pixel repeated), the target into the picture's rectangle with
  // linear filtering, black around it.
  void render() {
    if (prescaled_ != nullptr) {
      SDL_SetRenderTarget(renderer_, prescaled_);
      SDL_RenderCopy(renderer_, screenTexture_, nullptr, nullptr);
      SDL_SetRenderTarget(renderer_, nullptr);
    }
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_Rect picture = sdlRect(scaler_.picture());
    SDL_RenderCopy(renderer_, prescaled_ != nullptr ? prescaled_ : screenTexture_, nullptr,
                   &picture);
  }

  // The surface sends only the changed rectangles to the display; a GPU
  // renderer draws and presents its whole back buffer.
  void showAreas(const std::vector<Rect>& areas) {
    if (areas.empty()) return;
    if (renderer_ != nullptr) {
      render();
      SDL_RenderPresent(renderer_);
      return;
    }
    std::vector<SDL_Rect> rects;
    rects.reserve(areas.size());
    for (const Rect& area : areas) rects.push_back(sdlRect(area));
    SDL_UpdateWindowSurfaceRects(window_, rects.data(), static_cast<int>(rects.size()));
  }

  SoundOut& sound_;
  Rect usable_;                  // the display's usable area when the window opened
  bool managed_ = true;          // a window manager runs
  bool lessMotion_ = false;      // the desktop asks for less motion
  bool ownFullScreen_ = false;   // covering the display without a window manager
  Rect windowed_;                // and the place it had before
  bool wakeHandedOver_ = false;  // `sound_` holds pushSoundWake
  bool initialised_ = false;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;      // none on the software path
  SDL_Texture* screenTexture_ = nullptr;  // the GPU path's: the screen at its own size
  SDL_Texture* prescaled_ = nullptr;      // and prescaled
  SDL_Surface* surface_ = nullptr;        // the window's, on the software path
  double start_ = steadySeconds();
  double frameInterval_ = 1.0 / kDefaultRefreshHz;
  double lastPresent_ = -1.0e9;
  bool shown_ = false;  // the first frame was shown

  // The output and what the last frame showed on it.
  window::Scaler scaler_;
  Uint32 format_ = SDL_PIXELFORMAT_UNKNOWN;
  Uint32 colourFormat_ = SDL_PIXELFORMAT_UNKNOWN;
  window::Colours colours_;
  std::array<std::uint64_t, console::kTextRows> shownRows_{};
  std::uint64_t shownPaletteVersion_ = 0;
  std::array<std::uint8_t, 16> shownPalette_ = kNoPalette;
  std::array<std::uint8_t, 16> shownTextPalette_ = kNoPalette;
  CursorLook shownCursor_{};
  bool composeAll_ = true;  // the output's pixels are not the screen's
  bool exposed_ = true;     // the display needs the whole frame again

  // The cursor as last seen, for the blink's phase.
  int cursorRow_ = 0;
  int cursorColumn_ = 0;
  bool typing_ = false;
  double blinkOrigin_ = 0.0;

  std::unique_ptr<window::Workers> workers_;  // for large frames, made at the first

  std::deque<InputEvent> pending_;  // taken from SDL, not yet handed over
  bool woken_ = false;
  bool quit_ = false;
  InputEvent quitEvent_{};
};

}  // namespace

bool displayMayBeHere() {
#ifdef _WIN32
  return true;
#else
  for (const char* name : {"SDL_VIDEODRIVER", "DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return true;
  }
  // Without WAYLAND_DISPLAY a Wayland client tries the compositor's first
  // socket.
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  std::error_code unknown;
  return runtime != nullptr && *runtime == '/' &&
         std::filesystem::exists(std::filesystem::path(runtime) / "wayland-0", unknown);
#endif
}

std::unique_ptr<WindowDevice> openWindow(SoundOut& sound) {
  if (!sdl::load().empty()) return nullptr;
  auto window = std::make_unique<Window>(sound);
  if (!window->open()) return nullptr;
  return window;
}

Frame windowFrame(WindowDevice& window) { return window.frame(); }

void resizeWindow(WindowDevice& window, int width, int height) { window.resize(width, height); }

}  // namespace devices
