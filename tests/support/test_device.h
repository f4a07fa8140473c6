// The test device: a Device and a Speaker on one virtual clock.
//
// A wait returns at once, with the clock moved to its deadline or to the
// moment the next scripted input arrives. Tests script input two ways:
// answers, which are delivered only while the program waits for a line or a
// key (as the plain line stream does), and keys pressed at a virtual time,
// which arrive whatever the program is doing. Everything the program did is
// recorded: finished text rows, tones, silences and palette changes.
#pragma once

#include <array>
#include <deque>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/console.h"
#include "console/device.h"
#include "console/speaker.h"

namespace testing_support {

struct ToneRecord {
  int hz;
  double start;  // seconds on the virtual clock
  double end;
  double ticks() const { return (end - start) * console::kTicksPerSecond; }
};

class TestDevice : public console::Device, public console::Speaker {
 public:
  // ---- Scripting -----------------------------------------------------------

  // A line typed when the program next waits for input: its characters,
  // then Enter.
  void answer(std::string_view line);
  // Keys typed when the program next waits for input.
  void answerKeys(const std::vector<console::InputEvent>& events);
  // A character key pressed at a virtual time (seconds), whatever the
  // program is doing then.
  void pressAt(double seconds, std::uint8_t ch);
  void pressAt(double seconds, const console::InputEvent& event);

  // A key pressed during the next wait of the given kind (say, the next
  // timed pause), whenever that comes.
  void pressDuring(console::WaitFor what, std::uint8_t ch);

  // ---- Records ---------------------------------------------------------------

  std::vector<std::string> rows;         // finished text rows, in order
  std::vector<console::RowEnd> rowEnds;  // how each of them ended
  int reopened = 0;                      // rows opened again by Backspace
  // For every finished row, how many tones had been queued by then, so that
  // a test can tell whether a tone came before a line.
  std::vector<std::size_t> tonesBeforeRow;
  std::vector<std::string> prompts;  // unfinished rows shown before input
  std::vector<ToneRecord> tones;
  std::vector<double> silences;  // clock at each silence()
  // For each prepare(), how many tones had been queued by then.
  std::vector<std::size_t> preparedAfterTones;
  std::vector<console::WaitFor> waits;
  int presents = 0;
  // The palettes each time a wait found them changed, with the clock then:
  // what a device would have shown.
  struct PaletteShown {
    double at;
    std::array<std::uint8_t, 16> palette;
    std::array<std::uint8_t, 16> textPalette;
  };
  std::vector<PaletteShown> palettesShown;

  // Tones with the given frequency.
  std::vector<ToneRecord> tonesAt(int hz) const;
  // All finished rows joined with newlines (handy in failure messages).
  std::string transcript() const;
  // The visible text of screen row r (1-based) with trailing blanks removed.
  static std::string rowText(const console::Screen& screen, int row);

  // ---- Device ----------------------------------------------------------------

  double now() override { return clock_; }
  std::optional<console::InputEvent> wait(const console::Screen& screen, double deadline,
                                          console::WaitFor what) override;
  void rowFinished(std::string_view text, console::RowEnd end) override {
    tonesBeforeRow.push_back(tones.size());
    rows.emplace_back(text);
    rowEnds.push_back(end);
  }
  void rowReopened() override { ++reopened; }
  void promptPending(std::string_view partial) override { prompts.emplace_back(partial); }
  bool interactive() const override { return interactive_; }
  void setInteractive(bool value) { interactive_ = value; }

  // ---- Speaker ---------------------------------------------------------------

  double clock() override { return clock_; }
  void play(int hz, double start, double end) override;
  void silence() override;
  void prepare() override { preparedAfterTones.push_back(tones.size()); }

  // Moves the virtual clock on (for tests of the console alone).
  void advance(double seconds) { clock_ += seconds; }

  static constexpr double kForever = std::numeric_limits<double>::infinity();

 private:
  struct Timed {
    double at;
    console::InputEvent event;
  };
  double clock_ = 0.0;
  std::uint64_t paletteVersionShown_ = 0;
  bool interactive_ = false;
  std::deque<console::InputEvent> answers_;
  std::deque<Timed> timed_;
  std::deque<std::pair<console::WaitFor, console::InputEvent>> during_;
};

}  // namespace testing_support
