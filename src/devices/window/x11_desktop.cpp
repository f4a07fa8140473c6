#include "devices/window/x11_desktop.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <string>
#include <vector>

#include "devices/window/xsettings.h"

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xatom.h>
#include <dlfcn.h>
#endif

namespace devices::window {

#if defined(SDL_VIDEO_DRIVER_X11)
namespace {

// The longest property read: the settings of a desktop are a few kilobytes.
constexpr long kLongestProperty = 256L * 1024;

// Xlib hands an error to a handler without any context of ours: this flag,
// set only between a request and the XSync after it on the thread that
// reads, is how the reading learns of it (a window that went away under it,
// for one). Without a handler of ours, Xlib's own would end the program.
thread_local bool xRequestFailed = false;
int noteXError(Display* /*display*/, XErrorEvent* /*error*/) {
  xRequestFailed = true;
  return 0;
}

// The functions of libX11 used here, found by name in the loaded library.
struct Xlib {
  decltype(&XInternAtom) internAtom = nullptr;
  decltype(&XGetWindowProperty) getWindowProperty = nullptr;
  decltype(&XGetSelectionOwner) getSelectionOwner = nullptr;
  decltype(&XDefaultRootWindow) defaultRootWindow = nullptr;
  decltype(&XDefaultScreen) defaultScreen = nullptr;
  decltype(&XSetErrorHandler) setErrorHandler = nullptr;
  decltype(&XSync) sync = nullptr;
  decltype(&XFree) free = nullptr;

  // False when libX11 is not loaded or lacks one of them.
  bool find() {
    // RTLD_NOLOAD: only the copy already there, never a library of our own.
    void* library = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (library == nullptr) return false;
    bool all = take(library, internAtom, "XInternAtom") &&
               take(library, getWindowProperty, "XGetWindowProperty") &&
               take(library, getSelectionOwner, "XGetSelectionOwner") &&
               take(library, defaultRootWindow, "XDefaultRootWindow") &&
               take(library, defaultScreen, "XDefaultScreen") &&
               take(library, setErrorHandler, "XSetErrorHandler") && take(library, sync, "XSync") &&
               take(library, free, "XFree");
    // The handle only counts one more use of a library that stays loaded.
    dlclose(library);
    return all;
  }

  template <typename F>
  static bool take(void* library, F& function, const char* name) {
    function = reinterpret_cast<F>(dlsym(library, name));
    return function != nullptr;
  }
};

// A property of a window as it is read: its type, the size of its items
// (8, 16 or 32 bits) and its items, a long each for 32 bits, as Xlib gives
// them.
struct Property {
  Atom type = 0;
  int format = 0;
  std::vector<unsigned char> bytes;
  std::vector<long> longs;
};

class X11DesktopOf final : public X11Desktop {
 public:
  X11DesktopOf(const Xlib& x, Display* display) : x_(x), display_(display) {}

  bool windowManagerRuns() override {
    // The window manager names a window of its own on the root window and
    // on that window itself; a name left behind by one that has gone is not
    // on a window that exists.
    Atom check = x_.internAtom(display_, "_NET_SUPPORTING_WM_CHECK", False);
    std::optional<Window> named = windowIn(x_.defaultRootWindow(display_), check);
    if (!named) return false;
    std::optional<Window> itself = windowIn(*named, check);
    return itself && *itself == *named;
  }

  std::optional<std::int32_t> setting(const char* name) override {
    std::string selection = "_XSETTINGS_S" + std::to_string(x_.defaultScreen(display_));
    Window manager =
        x_.getSelectionOwner(display_, x_.internAtom(display_, selection.c_str(), False));
    if (manager == None) return std::nullopt;
    std::optional<Property> settings =
        property(manager, x_.internAtom(display_, "_XSETTINGS_SETTINGS", False));
    if (!settings || settings->format != 8) return std::nullopt;
    return xsettingsInteger(settings->bytes, name);
  }

 private:
  // The window a 32-bit property of one item names.
  std::optional<Window> windowIn(Window window, Atom name) {
    std::optional<Property> p = property(window, name);
    if (!p || p->type != XA_WINDOW || p->format != 32 || p->longs.size() != 1) return std::nullopt;
    return static_cast<Window>(p->longs[0]);
  }

  std::optional<Property> property(Window window, Atom name) {
    Property result;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    x_.sync(display_, False);
    xRequestFailed = false;
    XErrorHandler before = x_.setErrorHandler(noteXError);
    int status =
        x_.getWindowProperty(display_, window, name, 0, kLongestProperty / 4, False,
                             AnyPropertyType, &result.type, &result.format, &items, &after, &data);
    x_.sync(display_, False);
    x_.setErrorHandler(before);
    bool read = status == Success && !xRequestFailed && data != nullptr && result.type != None;
    if (read && result.format == 8) {
      result.bytes.assign(data, data + items);
    } else if (read && result.format == 32) {
      const long* values = reinterpret_cast<const long*>(data);
      result.longs.assign(values, values + items);
    }
    if (data != nullptr) x_.free(data);
    if (!read) return std::nullopt;
    return result;
  }

  Xlib x_;
  Display* display_;
};

}  // namespace
#endif

std::unique_ptr<X11Desktop> X11Desktop::of(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (window == nullptr || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) {
    return nullptr;
  }
  Xlib x;
  if (!x.find()) return nullptr;
  return std::make_unique<X11DesktopOf>(x, info.info.x11.display);
#else
  (void)window;
  return nullptr;
#endif
}

}  // namespace devices::window
