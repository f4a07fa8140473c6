/*
 * Checks how pasted UTF-8 text is turned into key events, and what happens when more keys arrive
 * than the key buffer holds. The conversion tests flatten the resulting events into a string with
 * describe() and compare it with the expected one. The last test instead runs a whole console on a
 * test device and counts the beeps.
 */
#include "console/paste.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console.h"
#include "support/test_device.h"

namespace {

using console::InputEvent;
using Kind = console::InputEvent::Kind;

// The keys as text: characters as themselves, <enter>, <refused>.
std::string describe(const std::vector<InputEvent>& keys) {
  std::string text;
  for (const InputEvent& key : keys) {
    if (key.kind == Kind::Character) {
      // The raw code page byte is appended, so expected texts spell it as a byte: \x82 for a
      // pasted e acute.
      text += static_cast<char>(key.ch);
    } else if (key.kind == Kind::Enter) {
      text += "<enter>";
    } else if (key.kind == Kind::Refused) {
      text += "<refused>";
    } else {
      // No expected text contains this, so an event of another kind fails the comparison.
      text += "<other>";
    }
  }
  return text;
}

TEST(PastedKeys, TextBecomesTheKeysThatTypeIt) {
  struct Case {
    const char* label;
    std::string pasted;
    std::string keys;
  };
  // Some literals are split after a hex escape because a following hex digit, such as the 2 after
  // \xAC, would be read as part of it.
  const Case cases[] = {
      {"a line and its end", "I LIKE CATS.\n", "I LIKE CATS.<enter>"},
      {"every kind of line end, each one Enter", "a\r\nb\rc\nd\n\ne",
       "a<enter>b<enter>c<enter>d<enter><enter>e"},
      {"to the code page", "caf\xC3\xA9", "caf\x82"},
      {"outside the code page: the stand-in",
       "1\xE2\x82\xAC"
       "2",
       "1\xFE"
       "2"},
      {"an emoji with its skin tone is one character", "a\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD.",
       "a\xFE."},
      {"a control character", "x\x03y\x1B[A", "x<refused>y<refused>[A"},
      {"malformed UTF-8",
       "a\xFF"
       "b",
       "a\xFE"
       "b"},
      {"a tab is kept", "a\tb", "a\tb"},
      {"nothing", "", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(describe(console::pastedKeys(c.pasted)), c.keys) << c.label;
}

TEST(PastedKeys, APasteBeyondTheKeyBufferIsCutThereWithOneRefusal) {
  const std::size_t full = console::kKeyBufferLimit;
  EXPECT_EQ(describe(console::pastedKeys(std::string(full, 'k'))), std::string(full, 'k'))
      << "exactly a buffer full is not cut";
  // The refusal comes on top of a full buffer's worth of keys, so the result is one event longer
  // than the limit.
  EXPECT_EQ(describe(console::pastedKeys(std::string(full + 1, 'k'))),
            std::string(full, 'k') + "<refused>");
  EXPECT_EQ(describe(console::pastedKeys(std::string(100000, 'k'))),
            std::string(full, 'k') + "<refused>");
}

TEST(PastedKeys, KeysBeyondAFullBufferAreAnsweredWithOneBeep) {
  // More keys arrive than the buffer holds (Backspaces, which beep for
  // nothing else): the first one lost becomes a refused key, so that the
  // loss is heard once when the line is read.
  testing_support::TestDevice device;
  console::Console console(device, device);
  for (std::size_t i = 0; i < console::kKeyBufferLimit + 50; ++i) {
    device.pressAt(0.0, InputEvent::backspace());
  }
  console.sleepSeconds(1);
  EXPECT_TRUE(device.tones.empty());
  // The Backspaces still buffered come first and find an empty line, so they leave OK whole.
  device.answer("OK");
  EXPECT_EQ(console.readLine(), "OK");
  EXPECT_EQ(device.tones.size(), 1u) << "one beep for the keys lost";
}

}  // namespace
