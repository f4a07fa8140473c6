// What the terminal front end writes while the thinking animation runs, in
// each way of showing it (cells, halves, sixel, kitty), on a pseudo-terminal:
//  - bytes written per animation and per second over the thirty start-up
//    animations (sounds off, so the fastest pace);
//  - the time from a typed key to its echo while images are still being
//    sent: before each line is read the palette changes (which recolours
//    every image) and one animation runs, then a key is typed as soon as the
//    cursor shows.
// The terminal side reads as fast as it can, or at most 250 000 bytes a
// second (a slow link), and answers the device attributes request.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "chat/chat.h"
#include "console/console.h"
#include "console/random.h"
#include "devices/shared/sdl_speaker.h"
#include "devices/terminal/terminal.h"
#include "effects/thinking.h"

namespace {

namespace term = devices::terminal;

double seconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// The terminal's side of a pseudo-terminal: counts what the program
// writes, at most `bytesPerSecond` (0: no limit), and notes when the cursor
// is shown and when a typed é comes back.
class Terminal {
 public:
  explicit Terminal(double bytesPerSecond) : limit_(bytesPerSecond) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    grantpt(master_);
    unlockpt(master_);
    slave_ = open(ptsname(master_), O_RDWR | O_NOCTTY);
    // 80 x 25 cells of 10 x 20 pixels.
    winsize size{};
    size.ws_col = 80;
    size.ws_row = 25;
    size.ws_xpixel = 800;
    size.ws_ypixel = 500;
    ioctl(master_, TIOCSWINSZ, &size);
    reader_ = std::thread([this] { read(); });
  }
  ~Terminal() {
    stop_ = true;
    reader_.join();
    close(slave_);
    close(master_);
  }
  int slave() const { return slave_; }
  void type(const std::string& bytes) {
    ssize_t n = write(master_, bytes.data(), bytes.size());
    (void)n;
  }
  std::uint64_t bytes() const { return bytes_.load(); }
  // Waits until the cursor is shown after `since` bytes (and, with
  // `hiddenFirst`, after it was hidden since then): the program reads a line.
  bool waitForCursor(std::uint64_t since, bool hiddenFirst) {
    double until = seconds() + 10;
    while (seconds() < until) {
      std::uint64_t shown = cursorShownAt_.load();
      std::uint64_t hidden = cursorHiddenAt_.load();
      if (shown > since && (!hiddenFirst || (hidden > since && shown > hidden))) return true;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return false;
  }
  // Waits for the echo of an é typed now; returns the seconds it took.
  double echoTime() {
    std::uint64_t before = echoes_.load();
    double typed = seconds();
    type("\xC3\xA9");
    while (echoes_.load() == before && seconds() < typed + 10) {
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    return seconds() - typed;
  }

 private:
  void read() {
    char chunk[4096];
    std::string tail;
    double start = seconds();
    while (!stop_) {
      if (limit_ > 0 && static_cast<double>(bytes_.load()) > (seconds() - start) * limit_) {
        std::this_thread::sleep_for(std::chrono::microseconds(500));
        continue;
      }
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, 10) <= 0) continue;
      std::size_t want = sizeof chunk;
      if (limit_ > 0) want = std::min<std::size_t>(want, 1024);
      ssize_t n = ::read(master_, chunk, want);
      if (n <= 0) continue;
      std::string seen = tail + std::string(chunk, static_cast<std::size_t>(n));
      bytes_ += static_cast<std::uint64_t>(n);
      // Neither sixel nor base64 data hold the bytes of é or of this sequence.
      // Which came last in this chunk counts.
      std::size_t show = seen.rfind("\x1b[?25h");
      std::size_t hide = seen.rfind("\x1b[?25l");
      if (hide != std::string::npos && (show == std::string::npos || hide > show)) {
        cursorHiddenAt_ = bytes_.load();
      } else if (show != std::string::npos) {
        if (hide != std::string::npos) cursorHiddenAt_ = bytes_.load() - 1;
        cursorShownAt_ = bytes_.load();
      }
      for (std::size_t at = seen.find("\xC3\xA9"); at != std::string::npos;
           at = seen.find("\xC3\xA9", at + 2)) {
        if (at + 2 > tail.size()) ++echoes_;  // not one counted in the last chunk
      }
      // The device attributes request, answered as a terminal answers it
      // once it has read everything before it.
      for (std::size_t at = seen.find("\x1b[c"); at != std::string::npos;
           at = seen.find("\x1b[c", at + 3)) {
        if (at + 3 > tail.size()) type("\x1b[?62;4c");
      }
      tail = seen.substr(seen.size() > 8 ? seen.size() - 8 : 0);
    }
  }

  double limit_;
  int master_ = -1;
  int slave_ = -1;
  std::thread reader_;
  std::atomic<bool> stop_{false};
  std::atomic<std::uint64_t> bytes_{0};
  std::atomic<std::uint64_t> cursorShownAt_{0};
  std::atomic<std::uint64_t> cursorHiddenAt_{0};
  std::atomic<std::uint64_t> echoes_{0};
};

struct Figures {
  double bytesPerAnimation = 0;
  double bytesPerSecond = 0;
  double echoMedian = 0;
  double echoMax = 0;
};

Figures measure(term::Graphics graphics, double linkLimit) {
  Figures figures;
  Terminal terminal(linkLimit);
  std::unique_ptr<devices::SoundOut> sound = devices::silentSpeaker();
  auto device = term::openTerminalOn(terminal.slave(), terminal.slave(), *sound,
                                     term::ColourMode::TrueColour, graphics);
  if (!device) {
    std::fprintf(stderr, "no terminal device\n");
    std::exit(1);
  }
  std::vector<double> echoes;
  std::thread typist;
  {
    console::Console console(*device, *sound);
    console::Random random(19);
    effects::ThinkingDisplay display;
    chat::setUpConversationScreen(console);
    console.sleepSeconds(1);  // the first frame is out

    std::uint64_t before = terminal.bytes();
    double start = seconds();
    for (int i = 0; i < 30; ++i) {
      effects::animateThinking(console, random, display, effects::SoundMode::Off);
    }
    console.tone(37, 0);
    console.sleepSeconds(1);  // the last frames are out
    double elapsed = seconds() - start - 1.0;
    double written = static_cast<double>(terminal.bytes() - before);
    figures.bytesPerAnimation = written / 30;
    figures.bytesPerSecond = written / elapsed;

    constexpr int kLines = 20;
    typist = std::thread([&terminal, &echoes] {
      std::uint64_t seen = terminal.bytes();
      for (int i = 0; i < kLines; ++i) {
        if (!terminal.waitForCursor(seen, i > 0)) return;
        echoes.push_back(terminal.echoTime());
        seen = terminal.bytes();
        terminal.type("\r");
      }
    });
    for (int i = 0; i < kLines; ++i) {
      console.setPalette(1 + i % 15, (7 * i) % 63);
      effects::animateThinking(console, random, display, effects::SoundMode::Off);
      console.readLine();
    }
    typist.join();
  }
  std::sort(echoes.begin(), echoes.end());
  if (!echoes.empty()) {
    figures.echoMedian = echoes[echoes.size() / 2];
    figures.echoMax = echoes.back();
  }
  return figures;
}

}  // namespace

int main() {
  struct Mode {
    const char* name;
    term::Graphics graphics;
  };
  const Mode modes[] = {
      {"cells", term::Graphics::Cells},
      {"halves", term::Graphics::Halves},
      {"sixel", term::Graphics::Sixel},
      {"kitty", term::Graphics::Kitty},
  };
  const double links[] = {0, 250000};
  std::printf("%-7s %-12s %14s %14s %16s %14s\n", "mode", "reader", "bytes/anim", "bytes/s",
              "echo median ms", "echo max ms");
  for (double link : links) {
    for (const Mode& mode : modes) {
      Figures f = measure(mode.graphics, link);
      std::printf("%-7s %-12s %14.0f %14.0f %16.2f %14.2f\n", mode.name,
                  link > 0 ? "250 kB/s" : "unlimited", f.bytesPerAnimation, f.bytesPerSecond,
                  f.echoMedian * 1000, f.echoMax * 1000);
      std::fflush(stdout);
    }
  }
  return 0;
}
