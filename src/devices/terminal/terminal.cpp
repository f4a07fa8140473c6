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

#include "console/paste.h"
#include "devices/shared/steady_clock.h"
#include "devices/terminal/capabilities.h"
#include "devices/terminal/frame_writer.h"
#include "devices/terminal/input_splitter.h"
#include "devices/terminal/picture_pacer.h"
#include "devices/terminal/pictures.h"
#include "platform/signals.h"

namespace devices {

namespace terminal {

using console::InputEvent;

// ============================================================================
// Signals
// ============================================================================

namespace {

// The self-pipe of the open terminal device, for the signals it handles in
// its wait. A handler takes no argument, so this is its only way to reach
// the device; it is -1 while no terminal device is open. The signals that end
// the run are handled apart from the device (platform/signals.h), which puts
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
// After that, on the Linux console: its own palette back (kConsolePaletteReset),
// and, since it has no alternate screen, the screen cleared.
#define BRINTLE_CONSOLE_OFF "\x1b]R\x1b[H\x1b[2J"
constexpr char kLeaveSequence[] = BRINTLE_LEAVE;
constexpr char kPicturesOffSequence[] = BRINTLE_PICTURES_OFF;
constexpr char kConsoleOffSequence[] = BRINTLE_CONSOLE_OFF;
constexpr char kLeaveOnSignal[] = BRINTLE_CANCEL BRINTLE_LEAVE;
constexpr char kLeaveWithPicturesOnSignal[] = BRINTLE_CANCEL BRINTLE_PICTURES_OFF BRINTLE_LEAVE;
constexpr char kConsoleLeaveOnSignal[] = BRINTLE_CANCEL BRINTLE_LEAVE BRINTLE_CONSOLE_OFF;
static_assert(std::string_view(kConsoleOffSequence).starts_with(kConsolePaletteReset));
#undef BRINTLE_CONSOLE_OFF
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
constexpr std::size_t kReadChunk = 4096;
// The most keys kept while the terminal is too small for the grid, as many
// as the console's key buffer holds; later ones are dropped.
constexpr std::size_t kMostKeptKeys = 4096;
// How long the start waits for the terminal's answers to its queries; only a
// terminal that answers none of them makes it wait this long. Answers that
// come later (a slow link) still make the choice when they come.
constexpr double kAnswerWait = 0.3;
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
    platform::setTerminalRestore(inFd_, outFd_, saved_, leaveOnSignal());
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
    platform::clearTerminalRestore();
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
      if (input_.holding()) {
        takeInput();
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
      timeout = std::min(timeout, input_.deadline() - t);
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
    pacer_.forget();
    writeAll(kLeaveSequence);
    if (linuxConsole()) writeAll(kConsoleOffSequence);
    tcsetattr(inFd_, when, &saved_);
  }

  // The Linux console: its palette is loaded with the screen's colours (and
  // put back on every way out), it shows no images and is asked nothing.
  bool linuxConsole() const { return mode_ == ColourMode::Console16; }

  // What a signal that ends the run writes before it does.
  const char* leaveOnSignal() const {
    if (linuxConsole()) return kConsoleLeaveOnSignal;
    return picturesPossible() ? kLeaveWithPicturesOnSignal : kLeaveOnSignal;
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
      const int width = size.ws_xpixel / size.ws_col;
      const int height = size.ws_ypixel / size.ws_row;
      if (isCellSize(width, height) && !cellSizeAnswered_) {
        answers_.cellWidth = width;
        answers_.cellHeight = height;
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
    if (linuxConsole()) {
      // It would show the image queries as text, and answers only the
      // device attributes (ESC [ ? 6 c), which tell nothing of images.
      graphics_ = forcedGraphics_ == Graphics::Cells ? Graphics::Cells : Graphics::Halves;
      return;
    }
    if (forcedGraphics_ == Graphics::Cells || forcedGraphics_ == Graphics::Halves) {
      graphics_ = *forcedGraphics_;
      return;
    }
    std::string queries;
    if (!forcedGraphics_) queries += kKittyQuery;
    if (forcedGraphics_ != Graphics::Kitty) queries += kCellSizeQuery;
    queries += kAttributesQuery;
    writeAll(queries);
    input_.queriesSent(steadySeconds());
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
      takeInput();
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
    platform::setTerminalRestore(inFd_, outFd_, saved_, leaveOnSignal());
    // Lines drawn before a late choice get their images with the next frame.
    picturePending_ = picturesPossible();
  }

  void takeReply(const TerminalReply& reply) {
    int width = answers_.cellWidth;
    int height = answers_.cellHeight;
    noteReply(reply, answers_);
    if (reply.kind == TerminalReply::Kind::CellSize &&
        isCellSize(reply.cellWidth, reply.cellHeight)) {
      cellSizeAnswered_ = true;
    }
    // A new font size: the sixel images are drawn again at the new size.
    if (graphics_ == Graphics::Sixel &&
        (width != answers_.cellWidth || height != answers_.cellHeight)) {
      shown_.valid = false;
    }
    // The answer to a batch of image bytes: the terminal has read it.
    if (reply.kind == TerminalReply::Kind::DeviceAttributes) pacer_.answered(steadySeconds());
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
            if (graphics_ == Graphics::Sixel) {
              writeAll(kCellSizeQuery);
              input_.queriesSent(steadySeconds());
            }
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
    input_.add(std::string_view(chunk, static_cast<std::size_t>(n)), steadySeconds());
  }

  // Acts on what the terminal sent, piece by piece, until a piece stops the
  // program's keys (Ctrl+C, Ctrl+Z) or the bytes read are used up.
  void takeInput() {
    while (!quit_ && !suspendRequested_) {
      std::optional<InputPiece> piece = input_.next(steadySeconds());
      if (!piece) return;
      switch (piece->kind) {
        case InputPiece::Kind::Reply:
          takeReply(piece->reply);
          break;
        case InputPiece::Kind::ToggleMute:
          sound_.toggleMute();
          showTitle();
          break;
        case InputPiece::Kind::Suspend:
          suspendRequested_ = true;
          break;
        case InputPiece::Kind::Paste:
          for (const InputEvent& event : console::pastedKeys(piece->pasted)) {
            events_.push_back(event);
          }
          break;
        case InputPiece::Kind::Key:
          if (piece->event.kind == InputEvent::Kind::Quit) {
            // Ctrl+C ends the run at once, ahead of any keys still queued.
            quit_ = piece->event;
            events_.clear();
          } else {
            events_.push_back(piece->event);
          }
          break;
      }
    }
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
    takeInput();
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
    if (picture && !pacer_.mayBatch(steadySeconds())) {
      picture = false;  // the last batch is not drawn yet
      picturePending_ = true;
    }
    if (picture) {
      if (!pictureShown_) pictureShown_ = std::make_unique<PictureShown>();
      PicturePlacement placement{graphics_, answers_.cellWidth, answers_.cellHeight,
                                 shown_.originRow, shown_.originColumn};
      picturePending_ =
          !appendPictureUpdate(screen, placement, *pictureShown_, pacer_.budget(), frame_);
    }
    bool batch = frame_.size() > cells;
    if (batch) frame_ += kAttributesQuery;
    double before = steadySeconds();
    if (!frame_.empty()) writeAll(frame_);
    double after = steadySeconds();
    if (batch) {
      pacer_.batchSent(before, after);
      input_.queriesSent(before);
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

  InputSplitter input_;  // the bytes read, split into keys, replies and pastes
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
  PicturePacer pacer_{kFrameInterval};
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

bool terminalFrontEndBuilt() { return true; }

std::unique_ptr<console::Device> openTerminal(SoundOut& sound,
                                              std::optional<terminal::Graphics> graphics) {
  return terminal::openTerminalOn(
      0, 1, sound, terminal::colourModeFor(std::getenv("COLORTERM"), std::getenv("TERM")), graphics,
      terminal::hasTitle(std::getenv("TERM")));
}

}  // namespace devices
