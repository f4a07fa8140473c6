// acceptInput on the test device: the line read, the click after it, the
// eight refusals in their order, and the words of an accepted line.

#include "engine/input.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/random.h"
#include "effects/thinking.h"
#include "engine/context.h"
#include "engine/utterance.h"
#include "memory/statement_store.h"
#include "support/rig.h"
#include "support/test_device.h"

namespace {

using testing_support::TestDevice;

using InputRig = testing_support::Rig;

// Puts one blank between words and none at either end, so words(3) is "W1 W2 W3" and a caller adds
// its own leading blank, trailing blank or stop. Even words(21) has only 74 characters, far below
// the 128 limit, so a long list is refused for its word count and not for its length.
std::string words(int n) {
  std::string line;
  for (int i = 1; i <= n; ++i) {
    if (i > 1) line += ' ';
    line += "W" + std::to_string(i);
  }
  return line;
}

// The words of words(n) as separate entries, W1 at index 0. The slots of an utterance start at 1,
// hence the shift by one where the two are compared.
std::vector<std::string> wordList(int n) {
  std::vector<std::string> list;
  for (int i = 1; i <= n; ++i) list.push_back("W" + std::to_string(i));
  return list;
}

// An empty message selects the accepted branch of the test. The statement and the words are read
// in that branch alone, so they have defaults and a refusal row gives just three values.
struct Case {
  const char* label;
  std::string typed;
  std::string message;  // empty: the line is accepted
  std::string statement = {};
  std::vector<std::string> words = {};  // slots 1..wordCount
};

// Several rows stand on either side of a limit: 127 X and a stop are accepted, 128 X and a stop
// are not. Refusal rows often break more than one rule, so the expected message also fixes the
// order of the checks. In the accented row the letter after \x87 is written \x61, because a hex
// escape takes in all hex digits that follow it and a plain "a" would become part of the number.
std::vector<Case> cases() {
  const std::string tooLong = std::string(128, 'X') + ".";
  // A blank before the stop opens one more slot with nothing in it. W1 to W19 and that blank
  // therefore count as 20 words and just pass, while W1 to W20 and a blank count as 21 and are
  // refused.
  std::vector<std::string> twentyWithEmptyLast = wordList(19);
  twentyWithEmptyLast.push_back("");
  return {
      // Accepted lines.
      {"plain sentence",
       "I AM WORRIED ABOUT MY JOB.",
       "",
       "I AM WORRIED ABOUT MY JOB",
       {"I", "AM", "WORRIED", "ABOUT", "MY", "JOB"}},
      {"lower case is upper-cased", "hello there.", "", "HELLO THERE", {"HELLO", "THERE"}},
      {"accented letters get their capitals",
       "caf\x82 \x87\x61.",
       "",
       "CAF\x90 \x80\x41",
       {"CAF\x90", "\x80\x41"}},
      {"exactly 128 characters",
       std::string(127, 'X') + ".",
       "",
       std::string(127, 'X'),
       {std::string(127, 'X')}},
      {"one trailing blank after the stop", "YES. ", "", "YES", {"YES"}},
      {"any mix of end punctuation", "WHAT?!?", "", "WHAT", {"WHAT"}},
      {"punctuation only: one empty word", "?", "", "", {""}},
      {"three exclamation marks", "!!!", "", "", {""}},
      {"leading blank: empty first word", " HELLO.", "", " HELLO", {"", "HELLO"}},
      {"blank before the stop: empty last word",
       "I LIKE CATS .",
       "",
       "I LIKE CATS ",
       {"I", "LIKE", "CATS", ""}},
      {"20 words", words(20) + ".", "", words(20), wordList(20)},
      {"19 words and a blank before the stop", words(19) + " .", "", words(19) + " ",
       twentyWithEmptyLast},
      {"a contraction not in the table", "ISN'T IT.", "", "ISN'T IT", {"ISN'T", "IT"}},
      {"an apostrophe alone passes", "'.", "", "'", {"'"}},

      // Refusals, each with the first check that applies.
      {"129 characters", tooLong, "INPUT TOO LONG."},
      {"length before blanks and commas", "A,  B" + std::string(125, ' ') + ".", "INPUT TOO LONG."},
      {"Enter alone", "", "SILENT ARE WE?"},
      {"a single blank", " ", "PLEASE END WITH SOME PUNCTUATION!"},
      {"two blanks alone", "  ", "TOO MANY SPACES!"},
      {"two trailing blanks after the stop", "YES.  ", "TOO MANY SPACES!"},
      {"blanks before commas", "WELL,  THEN.", "TOO MANY SPACES!"},
      {"a comma", "WELL, THEN.", "NO NEED FOR COMMAS!"},
      {"comma before missing punctuation", "WELL, THEN", "NO NEED FOR COMMAS!"},
      {"no end punctuation", "I LIKE CATS", "PLEASE END WITH SOME PUNCTUATION!"},
      {"full stop after an abbreviation", "MR. SMITH CAME.", "ONE SENTENCE AT A TIME!"},
      {"decimal number", "PI IS 3.14.", "ONE SENTENCE AT A TIME!"},
      {"blank between two stops", "HELLO . .", "ONE SENTENCE AT A TIME!"},
      {"question mark inside", "WHY? BECAUSE.", "ONE SENTENCE AT A TIME!"},
      {"inner stop before the word count", words(25) + ". X.", "ONE SENTENCE AT A TIME!"},
      {"21 words", words(21) + ".", "LESS THAN 21 WORDS PLEASE!"},
      {"20 words after a leading blank", " " + words(20) + ".", "LESS THAN 21 WORDS PLEASE!"},
      {"20 words and a blank before the stop", words(20) + " .", "LESS THAN 21 WORDS PLEASE!"},
      {"word count before contractions", "DON'T " + words(20) + ".", "LESS THAN 21 WORDS PLEASE!"},
      {"a contraction", "I CAN'T.", "NO CONTRACTIONS PLEASE!"},
      {"a contraction in lower case", "i'm happy.", "NO CONTRACTIONS PLEASE!"},
      {"the last contraction", "WELL DON'T.", "NO CONTRACTIONS PLEASE!"},
  };
}

TEST(AcceptInputTest, RefusesOrSplitsEveryLine) {
  for (const Case& c : cases()) {
    // Names the row in each failure message; the assertions below are shared by all rows and would
    // not tell which line was typed.
    SCOPED_TRACE(c.label);
    // A new rig for each row, since the tone and row counts below are totals for the whole life of
    // the device.
    InputRig rig;
    rig.device.answer(c.typed);
    engine::Utterance u;
    bool accepted = engine::acceptInput(rig.services, rig.context, u);

    // The click follows every line, refused or not, before any message.
    std::vector<testing_support::ToneRecord> clicks = rig.device.tonesAt(7000);
    // One tone in all and one at 7000 together mean that nothing else sounded. Both are ASSERTs
    // because clicks[0] is read next.
    ASSERT_EQ(rig.device.tones.size(), 1u);
    ASSERT_EQ(clicks.size(), 1u);
    // The tolerance is about 0.045, so lengths from roughly 0.055 to 0.145 pass.
    EXPECT_NEAR(clicks[0].ticks(), 0.1, 1.0 / 22);
    // Must hold before echoRows is computed: for a refusal 1 is taken from an unsigned size, and
    // an empty list would wrap round to a huge row count.
    ASSERT_FALSE(rig.device.rows.empty());
    // The typed line is echoed as typed (wrapping past column 80).
    std::size_t echoRows = rig.device.rows.size() - (c.message.empty() ? 0 : 1);
    std::string echo;
    // The rows are joined with nothing between them, because wrapping splits the typed line
    // without adding to it: 129 characters come back as 80 and 49.
    for (std::size_t r = 0; r < echoRows; ++r) echo += rig.device.rows[r];
    // Compared with the typed text and not with the statement, so lower case, punctuation and
    // trailing blanks must still be there in the echo.
    EXPECT_EQ(echo, c.typed);

    if (c.message.empty()) {
      EXPECT_TRUE(accepted);
      EXPECT_EQ(u.statement, c.statement);
      EXPECT_EQ(u.inputLine, c.statement);
      // Stops here on a wrong count, since the loop below uses wordCount as an index into c.words
      // and a larger one would read past its end.
      ASSERT_EQ(u.wordCount, static_cast<int>(c.words.size()));
      for (int i = 1; i <= u.wordCount; ++i) EXPECT_EQ(u.words[i], c.words[i - 1]) << "word " << i;
      for (int i = u.wordCount + 1; i < engine::kWordSlots; ++i) {
        EXPECT_EQ(u.words[i], "") << "slot " << i;
      }
      // Words are numbered from 1, and slot 0 has to stay empty.
      EXPECT_EQ(u.words[0], "");
    } else {
      EXPECT_FALSE(accepted);
      EXPECT_EQ(rig.device.rows.back(), c.message);
      // The echo is finished before the click, the message after it.
      EXPECT_EQ(rig.device.tonesBeforeRow.back(), 1u);
      // With the check on the last row this also proves two separate rows, even for Enter alone,
      // where the echo is an empty row of its own.
      EXPECT_EQ(rig.device.tonesBeforeRow.front(), 0u);
    }
  }
}

TEST(AcceptInputTest, TypingShowsInAttribute8AndTheProgramGoesOnIn6) {
  InputRig rig;
  rig.device.answer("HI, YOU.");
  engine::Utterance u;
  // A refused line is used because its message is printed within the same call, right under the
  // typed text, so both attributes can be read from one screen.
  ASSERT_FALSE(engine::acceptInput(rig.services, rig.context, u));
  ASSERT_EQ(rig.device.rows.size(), 2u);
  const console::Screen& screen = rig.console.screen();
  EXPECT_EQ(TestDevice::rowText(screen, 19), "HI, YOU.");
  EXPECT_EQ(screen.cell(19, 1).attribute, 8);
  EXPECT_EQ(TestDevice::rowText(screen, 20), "NO NEED FOR COMMAS!");
  EXPECT_EQ(screen.cell(20, 1).attribute, 6);
  // Printed after the call has returned: it shows that 6 stays the current attribute and was not
  // set for the message alone.
  rig.console.printText("X");
  EXPECT_EQ(screen.cell(21, 1).attribute, 6);
}

TEST(AcceptInputTest, EveryCallStartsFromAnEmptyUtterance) {
  InputRig rig;
  engine::Utterance u;
  rig.device.answer("ONE TWO THREE FOUR.");
  ASSERT_TRUE(engine::acceptInput(rig.services, rig.context, u));

  // A refusal after the split leaves nothing of the earlier line behind.
  rig.device.answer("A B DON'T.");
  ASSERT_FALSE(engine::acceptInput(rig.services, rig.context, u));
  // Slot 4 held FOUR. The refused line has three words and never writes to that slot, so it can be
  // empty only if the call cleared it.
  EXPECT_EQ(u.words[4], "");

  rig.device.answer("FIVE.");
  ASSERT_TRUE(engine::acceptInput(rig.services, rig.context, u));
  EXPECT_EQ(u.wordCount, 1);
  EXPECT_EQ(u.words[1], "FIVE");
  for (int i = 2; i < engine::kWordSlots; ++i) EXPECT_EQ(u.words[i], "") << "slot " << i;
  EXPECT_EQ(u.statement, "FIVE");
}

TEST(AcceptInputTest, TheClickSoundsWhateverTheSoundSetting) {
  for (effects::SoundMode soundMode : {effects::SoundMode::On, effects::SoundMode::Off}) {
    InputRig rig;
    rig.context.soundMode = soundMode;
    // An empty line is enough, as the click comes before the refusal. If the setting were
    // consulted, the Off round would count no tone.
    rig.device.answer("");
    engine::Utterance u;
    EXPECT_FALSE(engine::acceptInput(rig.services, rig.context, u));
    EXPECT_EQ(rig.device.tonesAt(7000).size(), 1u)
        << "sounds " << (soundMode == effects::SoundMode::On ? "on" : "off");
  }
}

}  // namespace
