/*
 * Plays a scripted user and a recording speaker against one virtual clock, so that timed behaviour
 * runs without real delay. The scripting calls fill three queues, which wait() drains by a fixed
 * priority: presses tied to a kind of wait, then timed keys, then answers. The clock moves in
 * wait() only when a timed key or a deadline lies ahead of it, and silence() trims the tones by
 * that clock.
 */
#include "support/test_device.h"

#include <algorithm>

namespace testing_support {

using console::InputEvent;
using console::WaitFor;

void TestDevice::answer(std::string_view line) {
  for (char c : line) answers_.push_back(InputEvent::character(static_cast<std::uint8_t>(c)));
  answers_.push_back(InputEvent::enter());
}

void TestDevice::answerKeys(const std::vector<InputEvent>& events) {
  answers_.insert(answers_.end(), events.begin(), events.end());
}

void TestDevice::pressAt(double seconds, std::uint8_t ch) {
  pressAt(seconds, InputEvent::character(ch));
}

// Keeps the queue sorted by time; upper_bound puts a key after those of the same time, so ties
// arrive in the order scripted.
void TestDevice::pressAt(double seconds, const InputEvent& event) {
  Timed t{seconds, event};
  auto pos = std::upper_bound(timed_.begin(), timed_.end(), t,
                              [](const Timed& a, const Timed& b) { return a.at < b.at; });
  timed_.insert(pos, t);
}

void TestDevice::pressDuring(WaitFor what, std::uint8_t ch) {
  during_.emplace_back(what, InputEvent::character(ch));
}

std::optional<InputEvent> TestDevice::wait(const console::Screen& screen, double deadline,
                                           WaitFor what) {
  ++presents;
  if (screen.paletteVersion != paletteVersionShown_) {
    paletteVersionShown_ = screen.paletteVersion;
    palettesShown.push_back({clock_, screen.palette, screen.textPalette});
  }
  waits.push_back(what);
  // Only the front press is compared: one meant for a Pause holds back a later one for a Key until
  // a Pause comes.
  if (!during_.empty() && during_.front().first == what) {
    InputEvent e = during_.front().second;
    during_.pop_front();
    return e;
  }
  // The max lets an overdue key through a past deadline: at clock 5, a wait until 1 still delivers
  // a key set for 4, and the clock stays at 5. An infinite deadline makes every timed key due,
  // ahead of the answers.
  if (!timed_.empty() && timed_.front().at <= std::max(deadline, clock_)) {
    Timed t = timed_.front();
    timed_.pop_front();
    clock_ = std::max(clock_, t.at);
    return t.event;
  }
  if ((what == WaitFor::Line || what == WaitFor::Key) && !answers_.empty()) {
    InputEvent e = answers_.front();
    answers_.pop_front();
    return e;
  }
  // An infinite deadline must not reach the clock update below, which would leave the clock at
  // infinity.
  if (deadline == kForever) {
    if (!timed_.empty()) {
      Timed t = timed_.front();
      timed_.pop_front();
      clock_ = std::max(clock_, t.at);
      return t.event;
    }
    // The script has run out while the program waits for input: end the run
    // as the end of piped input does.
    return InputEvent::quit(0);
  }
  clock_ = std::max(clock_, deadline);
  return std::nullopt;
}

void TestDevice::play(int hz, double start, double end) { tones.push_back({hz, start, end}); }

// Works back from the newest tone, so it relies on tones being queued in time order.
void TestDevice::silence() {
  silences.push_back(clock_);
  // A tone that sounds now is cut off here; later ones are dropped.
  while (!tones.empty() && tones.back().start >= clock_ && tones.back().end > clock_) {
    tones.pop_back();
  }
  if (!tones.empty() && tones.back().end > clock_) tones.back().end = clock_;
}

std::vector<ToneRecord> TestDevice::tonesAt(int hz) const {
  std::vector<ToneRecord> out;
  std::copy_if(tones.begin(), tones.end(), std::back_inserter(out),
               [hz](const ToneRecord& t) { return t.hz == hz; });
  return out;
}

// The last row gets its newline too.
std::string TestDevice::transcript() const {
  std::string out;
  for (const auto& r : rows) {
    out += r;
    out += '\n';
  }
  return out;
}

std::string TestDevice::rowText(const console::Screen& screen, int row) {
  std::string out;
  for (int c = 1; c <= console::kTextColumns; ++c) {
    out += static_cast<char>(screen.cell(row, c).ch);
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

}  // namespace testing_support
