// Screenshots of the window on virtual X servers of two screen sizes: at its
// first size (960 x 720 on 1366 x 768, 1280 x 960 on 1280 x 1024), what X
// shows of it is the picture the scaling rule gives, exactly on the
// software path and to within 2 in each channel on the GPU path.

#include <SDL.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "console/screen.h"
#include "devices/shared/sdl_speaker.h"
#include "devices/window/scaling_rule.h"
#include "devices/window/window.h"

#if BRINTLE_HAVE_X11
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#endif

#if defined(__SANITIZE_ADDRESS__)
// On a real X server SDL's start-up reaches the session bus, whose library
// keeps a buffer for the life of the process: not a leak of ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }
#endif

namespace {

#if BRINTLE_HAVE_X11

// A virtual X server with one screen of a given size, for as long as this
// lives; it picks a free display number and tells it. name() is empty when
// it did not start.
class VirtualDisplay {
 public:
  explicit VirtualDisplay(const std::string& screen) {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(fds[0]);
      std::string fd = std::to_string(fds[1]);
      std::string size = screen + "x24";
      if (freopen("/dev/null", "w", stderr) == nullptr) _exit(127);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", size.c_str(), "-nolisten",
             "tcp", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    std::string number;
    for (;;) {
      pollfd ready{fds[0], POLLIN, 0};
      char c = 0;
      if (poll(&ready, 1, 20000) <= 0 || read(fds[0], &c, 1) != 1 || c == '\n') break;
      number += c;
    }
    close(fds[0]);
    if (!number.empty()) name_ = ":" + number;
  }
  ~VirtualDisplay() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;

  const std::string& name() const { return name_; }

 private:
  pid_t pid_ = -1;
  std::string name_;
};

// What X shows of the mapped top-level window of that size on `display`, as
// 0xRRGGBB a pixel; empty when there is none.
std::vector<std::uint32_t> screenshot(const std::string& display, int width, int height) {
  std::vector<std::uint32_t> pixels;
  Display* x = XOpenDisplay(display.c_str());
  if (x == nullptr) return pixels;
  XSync(x, False);
  Window root = DefaultRootWindow(x);
  Window parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  if (XQueryTree(x, root, &root, &parent, &children, &count) != 0) {
    for (unsigned i = 0; i < count && pixels.empty(); ++i) {
      XWindowAttributes a;
      if (XGetWindowAttributes(x, children[i], &a) == 0 || a.map_state != IsViewable ||
          a.width != width || a.height != height) {
        continue;
      }
      XImage* image = XGetImage(x, children[i], 0, 0, static_cast<unsigned>(width),
                                static_cast<unsigned>(height), AllPlanes, ZPixmap);
      if (image == nullptr) continue;
      pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
      for (int py = 0; py < height; ++py) {
        for (int px = 0; px < width; ++px) {
          pixels[static_cast<std::size_t>(py * width + px)] =
              static_cast<std::uint32_t>(XGetPixel(image, px, py)) & 0xFFFFFFu;
        }
      }
      XDestroyImage(image);
    }
    if (children != nullptr) XFree(children);
  }
  XCloseDisplay(x);
  return pixels;
}

// A screen full of edges in every colour, and a text row.
console::Screen edgeScreen() {
  console::Screen screen;
  for (int y = 0; y < console::kScreenHeight; ++y) {
    for (int x = 0; x < console::kScreenWidth; ++x) {
      screen.pixels[static_cast<std::size_t>(y * console::kScreenWidth + x)] =
          static_cast<std::uint8_t>((x / 3 + y / 2 + (x * y) % 5) % 16);
    }
  }
  for (auto& version : screen.rowVersion) ++version;
  return screen;
}

#endif

TEST(WindowScreenshots, BothPathsShowTheRulesPictureAtTheFirstSizeOnTwoScreens) {
#if !BRINTLE_HAVE_X11
  GTEST_SKIP() << "built without Xlib";
#else
  if (access("/usr/bin/Xvfb", X_OK) != 0) GTEST_SKIP() << "Xvfb is not installed";
  struct Path {
    const char* renderDriver;
    int tolerance;
  };
  std::vector<Path> paths = {{"software", 0}};
#if !defined(__SANITIZE_ADDRESS__)
  // Not under the leak checker: the GL driver keeps allocations past its
  // unloading.
  paths.push_back({"opengl", 2});
#endif
  struct Case {
    const char* screen;
    int width, height;
  } cases[] = {{"1366x768", 960, 720}, {"1280x1024", 1280, 960}};
  const console::Screen screen = edgeScreen();
  std::unique_ptr<devices::SoundOut> sound = devices::silentSpeaker();
  for (const Case& c : cases) {
    std::vector<std::uint32_t> want = testing_support::rulePictureOf(screen, c.width, c.height);
    for (const Path& path : paths) {
      std::string label = std::string(c.screen) + " " + path.renderDriver;
      VirtualDisplay display(c.screen);
      ASSERT_FALSE(display.name().empty()) << label << ": Xvfb did not start";
      setenv("DISPLAY", display.name().c_str(), 1);
      setenv("SDL_VIDEODRIVER", "x11", 1);
      setenv("SDL_RENDER_DRIVER", path.renderDriver, 1);
      std::unique_ptr<console::Device> window = devices::openWindow(*sound);
      if (window == nullptr && std::string(path.renderDriver) == "opengl") {
        std::printf("%s: no GL renderer here (%s)\n", label.c_str(), SDL_GetError());
        continue;
      }
      ASSERT_NE(window, nullptr) << label << ": " << SDL_GetError();
      for (int i = 0; i < 3; ++i)
        window->wait(screen, window->now() + 0.1, console::WaitFor::Pause);
      std::vector<std::uint32_t> shot = screenshot(display.name(), c.width, c.height);
      window.reset();
      ASSERT_FALSE(shot.empty()) << label << ": no mapped window of " << c.width << "x" << c.height;
      testing_support::Difference d = testing_support::differenceOf(shot, want);
      EXPECT_LE(d.largest, path.tolerance) << label << ": " << d.pixels << " pixels differ";
      std::printf("%s: %zu of %zu pixels differ from the rule's picture, by at most %d\n",
                  label.c_str(), d.pixels, shot.size(), d.largest);
    }
  }
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  setenv("SDL_RENDER_DRIVER", "software", 1);
  unsetenv("DISPLAY");
#endif
}

}  // namespace
