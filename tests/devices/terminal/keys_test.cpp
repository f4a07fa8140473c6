// The terminal's keys: what the bytes of one key mean.
#include "devices/terminal/keys.h"

#include <gtest/gtest.h>

#include <string>

#include "console/keys.h"

namespace {

using Kind = console::InputEvent::Kind;
namespace term = devices::terminal;
namespace keys = console::keys;

// ============================================================================
// Keys
// ============================================================================

std::string describe(const term::ParsedInput& p) {
  // The text is the number of bytes taken, a colon, then what they meant. Flags come before the
  // event, so a result that carried both would show both and fail a row that expects one.
  std::string text = std::to_string(p.consumed) + ":";
  if (p.toggleMute) text += "mute";
  if (p.suspend) text += "suspend";
  // Without an event the prefix is the whole answer: "0:" says that nothing was taken yet, "4:"
  // that four bytes were swallowed without meaning a key.
  if (!p.event) return text;
  switch (p.event->kind) {
    case Kind::Character:
      return text + "char " + std::to_string(p.event->ch);
    case Kind::Enter:
      return text + "enter";
    case Kind::Backspace:
      return text + "backspace";
    case Kind::Key:
      return text + "key " + std::to_string(p.event->code);
    case Kind::Refused:
      return text + "refused";
    case Kind::Quit:
      return text + "quit " + std::to_string(p.event->exitStatus);
  }
  return text;
}

// Builds what describe() gives for a Kind::Key event, so the wording here and in its Key case must
// stay the same.
std::string key(std::size_t consumed, int code) {
  return std::to_string(consumed) + ":key " + std::to_string(code);
}

TEST(TerminalKeys, CompleteInputParses) {
  struct Case {
    const char* label;
    std::string bytes;
    std::string parsed;
  };
  // The count matters as much as the meaning, since it says where the next key starts. The flag is
  // two code points of four bytes each, so 8 bytes go and the x stays. In the broken CSI row only
  // ESC, [ and 1 go, which leaves the 0x03 for the next call to read as Ctrl+C. F11 and F12 have
  // constants of their own, while F1 to F10 count up from kScanF1.
  const Case cases[] = {
      {"ASCII letter", "a", "1:char 97"},
      {"only the first key", "ab", "1:char 97"},
      {"e acute", "\xC3\xA9", "2:char 130"},
      {"euro sign: the stand-in", "\xE2\x82\xAC", "3:char 254"},
      {"a flag is one character", "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7x", "8:char 254"},
      {"stray continuation byte: the stand-in",
       "\x80"
       "a",
       "1:char 254"},
      {"CR", "\r", "1:enter"},
      {"LF", "\n", "1:enter"},
      {"pasted CR LF is one Enter", "\r\n", "2:enter"},
      {"DEL", "\x7F", "1:backspace"},
      {"BS", "\x08", "1:backspace"},
      {"Ctrl+C", "\x03", "1:quit 130"},
      {"Ctrl+Z", "\x1A", "1:suspend"},
      {"other control byte", "\x01", "1:refused"},
      {"Tab", "\t", key(1, 0x0F)},
      {"Up", "\x1B[A", key(3, keys::kScanUp)},
      {"Down", "\x1B[B", key(3, keys::kScanDown)},
      {"Right", "\x1B[C", key(3, keys::kScanRight)},
      {"Left", "\x1B[D", key(3, keys::kScanLeft)},
      {"Ctrl+Right", "\x1B[1;5C", key(6, keys::kScanRight)},
      {"Left in application mode", "\x1BOD", key(3, keys::kScanLeft)},
      {"Home", "\x1B[H", key(3, keys::kScanHome)},
      {"End as 4~", "\x1B[4~", key(4, keys::kScanEnd)},
      {"Insert", "\x1B[2~", key(4, keys::kScanInsert)},
      {"Delete", "\x1B[3~", key(4, keys::kScanDelete)},
      {"Page Down", "\x1B[6~", key(4, keys::kScanPageDown)},
      {"F1 as SS3", "\x1BOP", key(3, keys::kScanF1)},
      {"F4 as SS3", "\x1BOS", key(3, keys::kScanF1 + 3)},
      {"F1 on the Linux console", "\x1B[[A", key(4, keys::kScanF1)},
      {"F5", "\x1B[15~", key(5, keys::kScanF1 + 4)},
      {"F6", "\x1B[17~", key(5, keys::kScanF1 + 5)},
      {"F10", "\x1B[21~", key(5, keys::kScanF1 + 9)},
      {"F11", "\x1B[23~", key(5, keys::kScanF11)},
      {"F12 with Shift", "\x1B[24;2~", key(7, keys::kScanF12)},
      {"F8 mutes and is no key", "\x1B[19~", "5:mute"},
      {"unknown number", "\x1B[99~", "5:"},
      {"unknown final", "\x1B[5n", "4:"},
      {"unknown SS3", "\x1BOz", "3:"},
      {"ESC ESC: the first is Escape", "\x1B\x1B[A", key(1, keys::kScanEscape)},
      {"Alt+x: Escape, then x", "\x1Bx", key(1, keys::kScanEscape)},
      {"CSI broken by a control byte", "\x1B[1\x03", "3:"},
  };
  for (const Case& c : cases) {
    // The false says that more bytes may still come, so each row must be decided by its own bytes.
    // A lone ESC would wait here instead.
    EXPECT_EQ(describe(term::parseInput(c.bytes, false)), c.parsed) << c.label;
  }
}

TEST(TerminalKeys, IncompleteInputWaitsThenGivesWayToEscape) {
  struct Case {
    const char* label;
    std::string bytes;
    std::string waiting;  // more may come
    std::string final;    // nothing more came in time
  };
  const Case cases[] = {
      {"lone ESC", "\x1B", "0:", key(1, keys::kScanEscape)},
      {"ESC [", "\x1B[", "0:", key(1, keys::kScanEscape)},
      {"ESC [ number", "\x1B[1;5", "0:", key(1, keys::kScanEscape)},
      {"ESC O", "\x1BO", "0:", key(1, keys::kScanEscape)},
      {"ESC [ [", "\x1B[[", "0:", key(1, keys::kScanEscape)},
      {"half of e acute", "\xC3", "0:", "1:char 254"},
      {"two thirds of the euro sign", "\xE2\x82", "0:", "2:char 254"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(describe(term::parseInput(c.bytes, false)), c.waiting) << c.label;
    // The same bytes are judged again with nothing more to come. An unfinished escape sequence
    // gives up only its ESC, so after ESC [ the bracket is left for the next call; a cut character
    // gives up the bytes it has, both of them for the start of the euro sign.
    EXPECT_EQ(describe(term::parseInput(c.bytes, true)), c.final) << c.label;
  }
  // A lead byte followed by something that cannot continue it is the
  // stand-in at once rather than waited on.
  EXPECT_EQ(describe(term::parseInput("\xC3"
                                      "a",
                                      false)),
            "1:char 254");
  // A runaway sequence is dropped once it is too long to be a key, and so is
  // its rest, however it ends.
  for (const std::string& runaway :
       {"\x1B[" + std::string(40, '1'), "\x1B[" + std::string(40, '1') + "A"}) {
    term::ParsedInput parsed = term::parseInput(runaway, false);
    EXPECT_TRUE(parsed.runaway) << runaway;
    EXPECT_FALSE(parsed.event) << runaway;
    // Taking just the two bytes of ESC [ would not do: the digits would then be read as typed
    // characters. How many go is left open.
    EXPECT_GT(parsed.consumed, 2u) << runaway;
  }
}

}  // namespace
