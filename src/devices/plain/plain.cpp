#include "devices/plain/plain.h"

#include <errno.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#ifdef _WIN32
#include <io.h>
#include <windows.h>
#endif

#include <cmath>
#include <cstring>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "console/codepage.h"
#include "devices/shared/steady_clock.h"
#include "platform/signals.h"

namespace devices {

namespace {

using console::InputEvent;
using console::WaitFor;

// The console keeps at most 255 typed characters and refuses each further
// one with a beep that takes its time; a stream line longer than that gets
// one refused character, and the rest of the line is dropped here, so that a
// runaway line neither fills memory nor stalls the run for minutes of beeps.
constexpr std::size_t kMostCharactersPerLine = 256;
constexpr std::size_t kMostBytesPerLine = kMostCharactersPerLine * 4;
constexpr std::size_t kReadChunk = 4096;

// Sleeps until the steady clock reaches `deadline` (a real sleep, resumed
// after signals).
void sleepUntil(double deadline) {
  for (;;) {
    double remaining = deadline - steadySeconds();
    if (!(remaining > 0)) return;
    timespec span{};
    span.tv_sec = static_cast<time_t>(remaining);
    span.tv_nsec = static_cast<long>((remaining - static_cast<double>(span.tv_sec)) * 1e9);
    if (nanosleep(&span, nullptr) != 0 && errno != EINTR) return;
  }
}

// Appends the events of one line of input as UTF-8: its characters in the
// code page (the stand-in where it has none, a tab as a tab, Refused for a
// control character), at most kMostCharactersPerLine of them, then Enter.
// A line longer than kMostBytesPerLine bytes is cut there; where fewer
// characters than that came before the cut (emoji joined of many code
// points), one Refused says that the rest is lost.
void appendLineEvents(std::string_view line, std::deque<InputEvent>& events) {
  const bool cut = line.size() > kMostBytesPerLine;
  line = line.substr(0, kMostBytesPerLine);
  std::size_t characters = 0;
  while (characters < kMostCharactersPerLine) {
    std::optional<char32_t> character = console::takeCharacter(line);
    if (!character) break;
    std::optional<std::uint8_t> byte = console::lineByte(*character);
    events.push_back(byte ? InputEvent::character(*byte) : InputEvent::refused());
    ++characters;
  }
  if (cut && characters < kMostCharactersPerLine) events.push_back(InputEvent::refused());
  events.push_back(InputEvent::enter());
}

// Whether input and output are one and the same terminal: only then has
// the terminal itself already shown what was typed, where our output goes.
bool sameTerminal(int inFd, int outFd) {
  if (!isatty(inFd) || !isatty(outFd)) return false;
#ifdef _WIN32
  // The C runtime gives each descriptor its own number as its device, and a
  // process has one console: input and output are it when both are consoles
  // (not the NUL device, which also counts as a terminal to the runtime).
  DWORD mode = 0;
  return ::GetConsoleMode(reinterpret_cast<HANDLE>(_get_osfhandle(inFd)), &mode) != 0 &&
         ::GetConsoleMode(reinterpret_cast<HANDLE>(_get_osfhandle(outFd)), &mode) != 0;
#endif
  struct stat in {};
  struct stat out {};
  if (fstat(inFd, &in) != 0 || fstat(outFd, &out) != 0) return false;
  return in.st_rdev == out.st_rdev;
}

class PlainDevice : public console::Device {
 public:
  PlainDevice(int inFd, int outFd)
      : inFd_(inFd), outFd_(outFd), terminalEchoes_(sameTerminal(inFd, outFd)) {}

  PlainDevice(const PlainDevice&) = delete;
  PlainDevice& operator=(const PlainDevice&) = delete;

  double now() override { return steadySeconds(); }

  std::optional<InputEvent> wait(const console::Screen& /*screen*/, double deadline,
                                 WaitFor what) override {
    if (broken_) return InputEvent::quit(1);
    if (what != WaitFor::Line && what != WaitFor::Key) {
      // The stream holds answers, not key presses: nothing arrives during a
      // poll, a pause or a tone, and a pause lasts its full time.
      if (std::isfinite(deadline)) sleepUntil(deadline);
      return std::nullopt;
    }
    if (pending_.empty()) {
      if (endOfInput_ || !readLine()) return InputEvent::quit(0);
    }
    InputEvent event = pending_.front();
    pending_.pop_front();
    if (terminalEchoes_) {
      // The terminal echoed this line and its newline; the console's echo of
      // it must not appear a second time.
      if (what == WaitFor::Line) echoedByTerminal_ = true;
      if (echoedByTerminal_ && event.kind == InputEvent::Kind::Enter) enterDelivered_ = true;
    }
    return event;
  }

  void rowFinished(std::string_view text, console::RowEnd end) override {
    if (echoedByTerminal_) {
      // A row of the typed line (it may have wrapped onto several rows); the
      // one finished after Enter is its last.
      if (enterDelivered_) {
        echoedByTerminal_ = false;
        enterDelivered_ = false;
      }
      written_.clear();
      return;
    }
    // A row that ended by a wrap goes on in the next one: one printed line is
    // one output line, however long, so that a reader or a script gets it
    // whole.
    std::string out = console::toUtf8(text.substr(alreadyWritten(text)));
    if (end == console::RowEnd::Closed) out += '\n';
    written_.clear();
    writeAll(out);
  }

  void promptPending(std::string_view partial) override {
    std::size_t skip = alreadyWritten(partial);
    if (skip == partial.size()) return;
    writeAll(console::toUtf8(partial.substr(skip)));
    written_.assign(partial);
  }

  bool interactive() const override { return false; }

 private:
  // How much of the front of `row` is on the output already. A row that no
  // longer begins with what was written (which the console does not do)
  // starts on a line of its own rather than being garbled.
  std::size_t alreadyWritten(std::string_view row) {
    if (written_.empty()) return 0;
    if (row.substr(0, written_.size()) == written_) return written_.size();
    writeAll("\n");
    written_.clear();
    return 0;
  }

  // Writes all of `bytes` (the descriptor is unbuffered, so this is also the
  // flush). A failed write ends the run.
  void writeAll(std::string_view bytes) {
    while (!bytes.empty() && !broken_) {
      ssize_t n = ::write(outFd_, bytes.data(), bytes.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        // A closed reader: SIGPIPE was ignored, or the write would have
        // ended the run already.
        if (errno == EPIPE) platform::endByBrokenPipe();
        std::string message = "brintle: cannot write the output: ";
        message += std::strerror(errno);
        message += '\n';
        ssize_t said = ::write(STDERR_FILENO, message.data(), message.size());
        (void)said;
        broken_ = true;
        return;
      }
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
  }

  // Reads the next line of input into `pending_` as events. Returns false
  // when the input has ended with nothing left to deliver.
  bool readLine() {
    std::optional<std::string> line = readLineBytes();
    if (!line) return false;
    appendLineEvents(*line, pending_);
    return true;
  }

  // The bytes of the next line of input, without its line end (LF, or CR
  // LF); at most kMostBytesPerLine of them are kept, and one more where the
  // line is longer, to mark the cut. A last line without a line end counts;
  // nothing when the input has ended.
  std::optional<std::string> readLineBytes() {
    std::string line;
    std::size_t length = 0;  // the line's bytes, kept or not
    bool complete = false;
    while (!complete) {
      if (readPos_ == readBuffer_.size()) {
        readBuffer_.resize(kReadChunk);
        readPos_ = 0;
        ssize_t n = ::read(inFd_, readBuffer_.data(), readBuffer_.size());
        if (n < 0 && errno == EINTR) {
          readBuffer_.clear();
          continue;
        }
        if (n <= 0) {
          // The end of input, or a read error, which ends it just the same.
          readBuffer_.clear();
          endOfInput_ = true;
          break;
        }
        readBuffer_.resize(static_cast<std::size_t>(n));
      }
      while (readPos_ < readBuffer_.size()) {
        char c = readBuffer_[readPos_++];
        if (c == '\n') {
          complete = true;
          break;
        }
        ++length;
        if (line.size() <= kMostBytesPerLine) line += c;
      }
    }
    if (!complete && line.empty()) return std::nullopt;
    // A CR is the line end's only when it is the line's last byte.
    if (length == line.size() && !line.empty() && line.back() == '\r') line.pop_back();
    return line;
  }

  int inFd_;
  int outFd_;
  bool terminalEchoes_;

  std::string readBuffer_;
  std::size_t readPos_ = 0;
  bool endOfInput_ = false;
  std::deque<InputEvent> pending_;  // the rest of the line being delivered

  std::string written_;  // the front of the current row already written
  bool broken_ = false;  // the output failed: the run ends
  // With a terminal on the input: the typed line's rows are being finished.
  bool echoedByTerminal_ = false;
  bool enterDelivered_ = false;
};

}  // namespace

std::unique_ptr<console::Device> openPlain(int inFd, int outFd) {
  return std::make_unique<PlainDevice>(inFd, outFd);
}

}  // namespace devices
