// The terminal's input split into keys, replies and pastes, without a
// terminal: the time is passed in.
#include "devices/terminal/input_splitter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "console/keys.h"

namespace {

namespace term = devices::terminal;
using Kind = term::InputPiece::Kind;
using EventKind = console::InputEvent::Kind;

// A piece in words: "char 97", "enter", "key 59", "quit 130", "reply
// attributes 62 4", "reply cell 10x20", "paste <bytes>", "mute", "suspend".
std::string describe(const term::InputPiece& piece) {
  switch (piece.kind) {
    case Kind::ToggleMute:
      return "mute";
    case Kind::Suspend:
      return "suspend";
    case Kind::Paste:
      return "paste " + piece.pasted;
    case Kind::Reply: {
      const term::TerminalReply& r = piece.reply;
      switch (r.kind) {
        case term::TerminalReply::Kind::DeviceAttributes: {
          std::string text = "reply attributes";
          for (int a : r.attributes) text += " " + std::to_string(a);
          return text;
        }
        case term::TerminalReply::Kind::CellSize:
          return "reply cell " + std::to_string(r.cellWidth) + "x" + std::to_string(r.cellHeight);
        case term::TerminalReply::Kind::KittyGraphics:
          return r.ok ? "reply kitty OK" : "reply kitty refused";
        case term::TerminalReply::Kind::Other:
          return "reply other";
      }
      return "reply";
    }
    case Kind::Key:
      break;
  }
  const console::InputEvent& e = piece.event;
  switch (e.kind) {
    case EventKind::Character:
      return "char " + std::to_string(e.ch);
    case EventKind::Enter:
      return "enter";
    case EventKind::Backspace:
      return "backspace";
    case EventKind::Key:
      return "key " + std::to_string(e.code);
    case EventKind::Refused:
      return "refused";
    case EventKind::Quit:
      return "quit " + std::to_string(e.exitStatus);
  }
  return "?";
}

// Every piece the splitter gives at `now`.
std::vector<std::string> drain(term::InputSplitter& splitter, double now) {
  std::vector<std::string> pieces;
  while (std::optional<term::InputPiece> piece = splitter.next(now)) {
    pieces.push_back(describe(*piece));
  }
  return pieces;
}

// The pieces of `bytes` added in chunks of `chunk` bytes, a millisecond
// apart, and taken after each, then once the escape wait is over.
std::vector<std::string> split(const std::string& bytes, std::size_t chunk) {
  term::InputSplitter splitter;
  std::vector<std::string> pieces;
  double now = 1.0;
  for (std::size_t at = 0; at < bytes.size(); at += chunk) {
    splitter.add(std::string_view(bytes).substr(at, chunk), now);
    for (std::string& piece : drain(splitter, now)) pieces.push_back(std::move(piece));
    now += 0.001;
  }
  for (std::string& piece : drain(splitter, now + term::kEscapeWait)) {
    pieces.push_back(std::move(piece));
  }
  return pieces;
}

std::string join(const std::vector<std::string>& pieces) {
  std::string text;
  for (const std::string& piece : pieces) text += "[" + piece + "]";
  return text;
}

TEST(InputSplitter, KeysRepliesAndPastesInOnePassWhateverTheSplit) {
  struct Case {
    const char* label;
    std::string bytes;
    std::string pieces;
  };
  const Case cases[] = {
      {"typing", "hi\r", "[char 104][char 105][enter]"},
      {"a reply between keys", "a\x1b[?62;4cb", "[char 97][reply attributes 62 4][char 98]"},
      {"the start's three replies", "\x1b_Gi=31;OK\x1b\\\x1b[6;20;10t\x1b[?62;22c",
       "[reply kitty OK][reply cell 10x20][reply attributes 62 22]"},
      {"a paste's control bytes and escapes are text", "x\x1b[200~a\x03\x1b[?62c\rb\x1b[201~y",
       "[char 120][paste a\x03\x1b[?62c\rb][char 121]"},
      {"Ctrl+C is Quit", "\x03", "[quit 130]"},
      {"F8 mutes and Ctrl+Z suspends", "\x1b[19~\x1a", "[mute][suspend]"},
      {"an unknown sequence gives nothing", "\x1b[99~z", "[char 122]"},
      {"an ESC alone is Escape once the wait is over", "\x1b", "[key 1]"},
  };
  for (const Case& c : cases) {
    for (std::size_t chunk : {c.bytes.size(), std::size_t{1}, std::size_t{2}, std::size_t{5}}) {
      EXPECT_EQ(join(split(c.bytes, chunk)), c.pieces) << c.label << ", in chunks of " << chunk;
    }
  }
}

TEST(InputSplitter, ASequenceBegunWaitsForItsRestUntilTheEscapeWaitIsOver) {
  term::InputSplitter splitter;
  EXPECT_TRUE(std::isinf(splitter.deadline())) << "nothing held";
  splitter.add("\x1b[", 2.0);
  EXPECT_TRUE(drain(splitter, 2.0).empty());
  EXPECT_TRUE(splitter.holding());
  EXPECT_DOUBLE_EQ(splitter.deadline(), 2.0 + term::kEscapeWait);
  // The rest within the wait: one key.
  splitter.add("A", 2.01);
  EXPECT_EQ(join(drain(splitter, 2.01)), "[key 72]");
  EXPECT_FALSE(splitter.holding());
  // Without it: the Escape key, and [ typed.
  splitter.add("\x1b[", 3.0);
  EXPECT_TRUE(drain(splitter, 3.0 + term::kEscapeWait / 2).empty());
  EXPECT_EQ(join(drain(splitter, 3.0 + term::kEscapeWait)), "[key 1][char 91]");
}

// While the terminal's answers are awaited, an ESC alone, or with one more
// byte, waits as long as a begun reply does, so that an answer cut right
// after its first bytes is still an answer; later it is the Escape key.
TEST(InputSplitter, AnAnswerCutAfterItsEscapeIsStillAnAnswerWhileOneIsAwaited) {
  for (const char* front : {"\x1b", "\x1b["}) {
    term::InputSplitter splitter;
    splitter.queriesSent(1.0);
    splitter.add(front, 1.1);
    EXPECT_TRUE(drain(splitter, 1.1 + term::kEscapeWait * 2).empty()) << front;
    splitter.add(std::string(front).size() == 1 ? "[?62;4c" : "?62;4c", 1.25);
    EXPECT_EQ(join(drain(splitter, 1.25)), "[reply attributes 62 4]") << front;
  }
  term::InputSplitter splitter;
  splitter.queriesSent(1.0);
  splitter.add("\x1b", 1.1);
  EXPECT_EQ(join(drain(splitter, 1.1 + term::kReplyWait)), "[key 1]") << "nothing followed";
}

TEST(InputSplitter, APasteWaitsForItsEndMarkEvenWhenItComesInPieces) {
  term::InputSplitter splitter;
  splitter.add("\x1b[200~abc\x1b[20", 1.0);
  EXPECT_TRUE(drain(splitter, 1.0).empty());
  splitter.add("1~", 1.001);
  EXPECT_EQ(join(drain(splitter, 1.001)), "[paste abc]");
}

// A paste whose end never comes ends after a while with no more bytes, or
// once it holds what fills the key buffer; keys work again after it, and
// Ctrl+C ends the run even while the rest of an endless paste is dropped.
TEST(InputSplitter, APasteThatNeverEndsEndsAnyway) {
  {
    term::InputSplitter splitter;
    splitter.add("\x1b[200~abc\x1b[20", 1.0);
    EXPECT_TRUE(drain(splitter, 1.0).empty());
    EXPECT_DOUBLE_EQ(splitter.deadline(), 1.0 + term::kPasteWait);
    EXPECT_TRUE(drain(splitter, 1.0 + term::kPasteWait / 2).empty());
    EXPECT_EQ(join(drain(splitter, 1.0 + term::kPasteWait)), "[paste abc]")
        << "the partial end mark is no text";
    splitter.add("\x03", 3.0);
    EXPECT_EQ(join(drain(splitter, 3.0)), "[quit 130]");
  }
  {
    // A Ctrl+C typed while the paste is still open ends the run, whether or
    // not the device looked in between; one inside the paste's own burst is
    // pasted text.
    for (bool looked : {true, false}) {
      term::InputSplitter splitter;
      splitter.add("\x1b[200~I LIKE\x03", 1.0);
      if (looked) {
        EXPECT_TRUE(drain(splitter, 1.0).empty());
      }
      splitter.add("\x03", 1.2);
      EXPECT_EQ(join(drain(splitter, 1.2)), "[quit 130]") << (looked ? "looked" : "not looked");
    }
  }
  {
    // Keys typed after the silence are keys, even when the device looks
    // only once they have come.
    term::InputSplitter splitter;
    splitter.add("\x1b[200~abc", 1.0);
    splitter.add("\x03", 1.0 + term::kPasteWait + 0.5);
    EXPECT_EQ(join(drain(splitter, 2.5)), "[paste abc][quit 130]");
  }
  {
    term::InputSplitter splitter;
    splitter.add(std::string(term::kPasteStart), 1.0);
    const std::string flood(1000, 'a');
    std::vector<std::string> pieces;
    double now = 1.0;
    for (std::size_t sent = 0; sent < 2 * term::kMostPastedBytes; sent += flood.size()) {
      splitter.add(flood, now);
      for (std::string& piece : drain(splitter, now)) pieces.push_back(piece);
      now += 0.001;
    }
    ASSERT_EQ(pieces.size(), 1u) << "the paste ends once it fills the key buffer";
    EXPECT_EQ(pieces[0], "paste " + std::string(term::kMostPastedBytes, 'a'));
    splitter.add(flood + "\x03", now);
    EXPECT_EQ(join(drain(splitter, now)), "[quit 130]") << "Ctrl+C among what is dropped";
  }
}

}  // namespace
