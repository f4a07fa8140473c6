// What the terminal can show: its replies parsed, the mode chosen from them,
// the option names, and whether it has a title.
#include "devices/terminal/capabilities.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace term = devices::terminal;
using Status = term::ParsedReply::Status;
using Kind = term::TerminalReply::Kind;

// ============================================================================
// Answers
// ============================================================================

std::string describe(const term::ParsedReply& p) {
  // The first switch leaves early for a status that is not Complete, so the reply's fields are
  // read only once a whole reply was parsed.
  switch (p.status) {
    case Status::NotAReply:
      return "keys";
    case Status::Incomplete:
      return "incomplete";
    case Status::Unended:
      return "unended";
    case Status::Complete:
      break;
  }
  std::string text;
  switch (p.reply.kind) {
    case Kind::KittyGraphics:
      return text + (p.reply.ok ? "kitty OK" : "kitty refused");
    case Kind::DeviceAttributes: {
      text += "attributes";
      // The numbers keep the order in which the reply holds them, so a row checks order as well as
      // content: ESC [?1;2c must give "attributes 1 2".
      for (int a : p.reply.attributes) text += " " + std::to_string(a);
      return text;
    }
    case Kind::CellSize:
      // Width is printed first although the terminal sends height first. ESC [6;20;10t must read
      // "cell 10x20"; a parser that swapped the two would give "cell 20x10" and fail.
      return text + "cell " + std::to_string(p.reply.cellWidth) + "x" +
             std::to_string(p.reply.cellHeight);
    case Kind::Other:
      return text + "other";
  }
  // Reached only by a kind without a case above. The empty text matches no row's expectation, so
  // such a kind fails the test instead of passing unnoticed.
  return text;
}

// Replies as terminals send them (xterm 379 in its default and its VT340
// mode, kitty), and keys that must stay keys.
TEST(TerminalReplies, RecordedRepliesParse) {
  struct Case {
    const char* label;
    std::string bytes;
    std::string waiting;  // more may come
    std::string final;    // nothing more came in time
  };
  // The two expectations differ only where the bytes could still grow into a reply. Once nothing
  // more comes, a recognisable start such as ESC [?63;1 is "unended", while ESC _ alone goes back
  // to being the keys Alt+_. A lone ESC is keys in both columns, so a caller that wants to wait
  // after one must do that itself.
  const Case cases[] = {
      {"xterm -ti vt340 attributes", "\x1b[?63;1;2;4;6;9;15;16;22;28c",
       "attributes 63 1 2 4 6 9 15 16 22 28", "attributes 63 1 2 4 6 9 15 16 22 28"},
      {"xterm default attributes", "\x1b[?64;1;2;6;9;15;16;22;28c",
       "attributes 64 1 2 6 9 15 16 22 28", "attributes 64 1 2 6 9 15 16 22 28"},
      {"tmux attributes", "\x1b[?1;2c", "attributes 1 2", "attributes 1 2"},
      {"cell size, height first", "\x1b[6;20;10t", "cell 10x20", "cell 10x20"},
      {"window pixels are no cell size", "\x1b[4;360;800t", "other", "other"},
      {"kitty OK", "\x1b_Gi=31;OK\x1b\\", "kitty OK", "kitty OK"},
      {"kitty error", "\x1b_Gi=31;ENOENT:no such\x1b\\", "kitty refused", "kitty refused"},
      {"secondary attributes", "\x1b[>41;379;0c", "other", "other"},
      {"OSC colour report ended by BEL", "\x1b]11;rgb:0000/0000/0000\x07", "other", "other"},
      {"a reply followed by a key", "\x1b[?1;2cx", "attributes 1 2", "attributes 1 2"},
      {"kitty reply cut short", "\x1b_Gi=31;O", "incomplete", "unended"},
      {"kitty reply before its ST's second byte", "\x1b_Gi=31;OK\x1b", "incomplete", "unended"},
      {"Alt+_ alone", "\x1b_", "incomplete", "keys"},
      {"Alt+_ then an arrow key", "\x1b_\x1b[A", "keys", "keys"},
      {"attributes cut short", "\x1b[?63;1", "incomplete", "unended"},
      {"arrow key", "\x1b[A", "keys", "keys"},
      {"Ctrl+Page Down", "\x1b[6;5~", "keys", "keys"},
      {"a letter", "t", "keys", "keys"},
      {"lone ESC", "\x1b", "keys", "keys"},
  };
  for (const Case& c : cases) {
    // The second argument says whether the wait for more bytes is over: false here, true for the
    // final column below.
    term::ParsedReply waiting = term::parseReply(c.bytes, false);
    EXPECT_EQ(describe(waiting), c.waiting) << c.label;
    EXPECT_EQ(describe(term::parseReply(c.bytes, true)), c.final) << c.label;
    if (waiting.status == Status::Complete) {
      // A reply is taken whole, and nothing after it.
      std::size_t keyAfter = c.bytes.back() == 'x' ? 1 : 0;
      // The trailing x marks the one row with a key after its reply: ESC [?1;2cx is 8 bytes, of
      // which 7 must be consumed. A new row whose reply itself ends in x would upset this count.
      EXPECT_EQ(waiting.consumed, c.bytes.size() - keyAfter) << c.label;
    }
  }
  // A control string that never ends is no reply once it is longer than any,
  // and no keys either: the bytes past the longest reply are its too.
  std::string runaway = "\x1b_G" + std::string(5000, 'a') + "\x1b\\x";
  // More may still come and the string even has its ST, yet its 5006 bytes make it unended: length
  // alone decides.
  term::ParsedReply parsed = term::parseReply(runaway, false);
  EXPECT_EQ(describe(parsed), "unended");
  EXPECT_EQ(parsed.consumed, term::kLongestReply + 1);
}

TEST(TerminalReplies, ModeChosenFromTheAnswers) {
  using G = term::Graphics;
  // This list holds a 4, the attribute for sixel graphics, and the next one does not. The rows
  // below rely on that difference.
  const std::string vt340 = "\x1b[?63;1;2;4;6;9;15;16;22;28c";
  const std::string plainXterm = "\x1b[?64;1;2;6;9;15;16;22;28c";
  const std::string cell = "\x1b[6;20;10t";
  const std::string kittyOk = "\x1b_Gi=31;OK\x1b\\";
  struct Case {
    const char* label;
    std::string replies;
    // With nullopt the answers decide. A given mode wins over them, even sixel on a terminal that
    // reported neither sixel nor a cell size.
    std::optional<G> forced;
    G want;
  };
  // Sixel needs both the attribute and a usable cell size. The rows pin the limit from both sides:
  // 256 pixels is accepted as a height, 257 by 257 is refused. A refused size must leave an
  // earlier good one in place.
  const Case cases[] = {
      {"xterm -ti vt340: no kitty answer, sixel", cell + vt340, std::nullopt, G::Sixel},
      {"xterm by default: no sixel, halves", cell + plainXterm, std::nullopt, G::Halves},
      {"kitty answers OK", kittyOk + cell + "\x1b[?62;c", std::nullopt, G::Kitty},
      {"kitty and sixel both: kitty", kittyOk + cell + vt340, std::nullopt, G::Kitty},
      {"sixel without a cell size: halves", vt340, std::nullopt, G::Halves},
      {"cell size of zeros is none", "\x1b[6;0;0t" + vt340, std::nullopt, G::Halves},
      {"a cell of 30000 x 30000 is none", "\x1b[6;30000;30000t" + vt340, std::nullopt, G::Halves},
      {"a cell of 257 pixels a side is none", "\x1b[6;257;257t" + vt340, std::nullopt, G::Halves},
      {"a cell 1 pixel wide and 256 high is one", "\x1b[6;256;1t" + vt340, std::nullopt, G::Sixel},
      {"a bad size after a good one keeps the good one", cell + "\x1b[6;99999;99999t" + vt340,
       std::nullopt, G::Sixel},
      {"a kitty error is no kitty", "\x1b_Gi=31;EINVAL\x1b\\" + plainXterm, std::nullopt,
       G::Halves},
      {"no answer at all (the time-out)", "", std::nullopt, G::Halves},
      {"forced cells", kittyOk + cell + vt340, G::Cells, G::Cells},
      {"forced sixel", plainXterm, G::Sixel, G::Sixel},
  };
  for (const Case& c : cases) {
    // The answers build up over all replies of one case and start fresh for the next, so no case
    // sees another's.
    term::TerminalAnswers answers;
    std::string_view rest = c.replies;
    // An empty string skips the loop, so the time-out row chooses from answers that nothing has
    // touched.
    while (!rest.empty()) {
      term::ParsedReply reply = term::parseReply(rest, true);
      // This has to stop the test and not merely record a failure: a piece that is no complete
      // reply might consume nothing, and the loop would then never end.
      ASSERT_EQ(reply.status, Status::Complete) << c.label;
      term::noteReply(reply.reply, answers);
      rest.remove_prefix(reply.consumed);
    }
    EXPECT_EQ(term::chooseGraphics(answers, c.forced), c.want) << c.label;
  }
}

TEST(TerminalReplies, OptionNames) {
  EXPECT_EQ(term::graphicsNamed("cells"), term::Graphics::Cells);
  EXPECT_EQ(term::graphicsNamed("halves"), term::Graphics::Halves);
  EXPECT_EQ(term::graphicsNamed("sixel"), term::Graphics::Sixel);
  EXPECT_EQ(term::graphicsNamed("kitty"), term::Graphics::Kitty);
  // Names match by exact case, and an unknown or empty name gives nullopt instead of falling back
  // to some mode.
  EXPECT_EQ(term::graphicsNamed("Sixel"), std::nullopt);
  EXPECT_EQ(term::graphicsNamed(""), std::nullopt);
}

// ============================================================================
// The title
// ============================================================================

TEST(TerminalTitle, OnlyWhereTheTerminalHasOne) {
  struct Case {
    const char* term;
    bool title;
  } cases[] = {
      {"xterm-256color", true}, {"tmux-256color", true},  {"screen", true}, {"vt220", true},
      {"linux", false},         {"linux-16color", false}, {"dumb", false},  {"", false},
      {nullptr, false},
  };
  for (const Case& c : cases) {
    // The label keeps an unset TERM apart from an empty one in a failure message.
    EXPECT_EQ(term::hasTitle(c.term), c.title) << (c.term ? c.term : "(unset)");
  }
  // The flag is the muted state. OSC 2 sets the window title and ST ends it.
  EXPECT_EQ(term::titleSequence(false), "\x1b]2;Brintle\x1b\\");
  EXPECT_EQ(term::titleSequence(true), "\x1b]2;Brintle (muted)\x1b\\");
}

// Only a TERM that names no terminal at all is unfit; any name of a real
// one, however odd, is left to the terminal.
TEST(TerminalFitness, UnsetEmptyAndDumbAreUnfit) {
  // An empty reason means the terminal is fit. The match is exact, so "DUMB", " dumb" and
  // "dumb-emacs-ansi" all pass as fit.
  struct Case {
    const char* term;
    const char* unfit;
  } cases[] = {
      {nullptr, "TERM is not set"},
      {"", "TERM is empty"},
      {"dumb", "TERM is dumb"},
      {"xterm", ""},
      {"linux", ""},
      {"dumb-emacs-ansi", ""},
      {"DUMB", ""},
      {" dumb", ""},
      {"vt100", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(term::unfitTerminal(c.term), c.unfit) << (c.term ? c.term : "(unset)");
  }
}

}  // namespace
