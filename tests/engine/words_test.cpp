// The dispatcher's word operations: dropping the first word, printing the
// words, and taking back the trailing blank.

#include "engine/words.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/rig.h"

namespace {

using testing_support::Rig;
using testing_support::TestDevice;

// Words are stored from slot 1, so words[0] lands in slot 1 and slot 0 is not touched. The list
// must be shorter than kWordSlots, because nothing here checks it.
engine::Utterance utteranceWith(const std::vector<std::string>& words) {
  engine::Utterance u;
  for (std::size_t i = 0; i < words.size(); ++i) u.words[i + 1] = words[i];
  u.wordCount = static_cast<int>(words.size());
  return u;
}

TEST(DropFirstWordTest, MovesTheWordsDownAndEmptiesTheLastSlot) {
  struct Case {
    const char* label;
    std::vector<std::string> before;
    std::vector<std::string> after;
  } cases[] = {
      {"two words", {"BUT", "MAYBE"}, {"MAYBE"}},
      {"one word leaves none", {"BUT"}, {}},
      {"empty words move too", {"BUT", "", "HELLO", ""}, {"", "HELLO", ""}},
      {"twenty words",
       {"BUT", "1",  "2",  "3",  "4",  "5",  "6",  "7",  "8",  "9",
        "10",  "11", "12", "13", "14", "15", "16", "17", "18", "19"},
       {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13", "14", "15", "16", "17",
        "18", "19"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    engine::Utterance u = utteranceWith(c.before);
    // The same text in each case, whatever the words are, so that the check at the end shows that
    // dropping a word leaves the statement alone.
    u.statement = "BUT MAYBE";
    engine::dropFirstWord(u);
    // Fatal, since wordCount decides below how far c.after is read.
    ASSERT_EQ(u.wordCount, static_cast<int>(c.after.size()));
    // Goes on past wordCount to the last slot, where the text must be empty. After BUT MAYBE, slot
    // 1 holds MAYBE and slot 2 holds nothing, so no old copy is left behind.
    for (int i = 1; i < engine::kWordSlots; ++i) {
      std::string expected = i <= u.wordCount ? c.after[i - 1] : "";
      EXPECT_EQ(u.words[i], expected) << "slot " << i;
    }
    EXPECT_EQ(u.statement, "BUT MAYBE");
  }
}

// With no words the count has to stay at 0 and not become -1.
TEST(DropFirstWordTest, NothingLeftToDropStaysAtZero) {
  engine::Utterance u;
  engine::dropFirstWord(u);
  EXPECT_EQ(u.wordCount, 0);
}

// The wish reply: a literal, the words, and "!" on one line.
std::vector<std::string> wish(const std::vector<std::string>& words, const std::string& prefix) {
  Rig rig;
  engine::Utterance u = utteranceWith(words);
  rig.console.printText(prefix);
  engine::printWords(rig.console, u);
  rig.console.printLine("!");
  return rig.device.rows;
}

// The rows show that a blank follows each word and one is taken back at the end. An empty last
// word still brings its own blank, so the one after NICE stays.
TEST(PrintWordsTest, PrintsTheWordsWithoutTheLastBlank) {
  const std::string prefix = "THANKS FOR WISHING ME ";
  struct Case {
    const char* label;
    std::vector<std::string> words;
    std::string row;
  } cases[] = {
      {"a nice day", {"A", "NICE", "DAY"}, "THANKS FOR WISHING ME A NICE DAY!"},
      {"one word", {"A"}, "THANKS FOR WISHING ME A!"},
      {"empty last word leaves one blank", {"A", "NICE", ""}, "THANKS FOR WISHING ME A NICE !"},
      {"no words takes back the literal's blank", {}, "THANKS FOR WISHING ME!"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(wish(c.words, prefix), std::vector<std::string>{c.row}) << c.label;
  }
}

TEST(PrintWordsTest, LastBlankInTheLastColumnEndsTheLine) {
  // 75 + "ABCD" reaches column 79; the blank after it fills column 80.
  const std::string prefix(75, 'X');
  // The blank in column 80 has already moved the cursor to the next row, so it stays in the first
  // row and "!" starts the second.
  std::vector<std::string> expected = {prefix + "ABCD ", "!"};
  EXPECT_EQ(wish({"ABCD"}, prefix), expected);
}

TEST(EraseTrailingSpaceTest, StepsBackOverTheLastCellAndBlanksIt) {
  Rig rig;
  rig.console.printText("ABC");
  const int row = rig.console.cursorRow();
  engine::eraseTrailingSpace(rig.console);
  EXPECT_EQ(rig.console.cursorRow(), row);
  // After "ABC" the cursor stands in column 4; one step back puts it on the cell that held C.
  EXPECT_EQ(rig.console.cursorColumn(), 3);
  EXPECT_EQ(TestDevice::rowText(rig.console.screen(), row), "AB");
  // The next text goes into the freed cell, giving "ABZ" and not "AB Z".
  rig.console.printLine("Z");
  EXPECT_EQ(rig.device.rows.back(), "ABZ");
}

TEST(EraseTrailingSpaceTest, InColumnOneEndsTheLineInstead) {
  struct Case {
    const char* label;
    std::string printed;
    std::vector<std::string> rows;  // after eraseTrailingSpace and printLine("!")
  } cases[] = {
      {"fresh row", "", {"", "!"}},
      {"after a full row", std::string(80, 'Y'), {std::string(80, 'Y'), "!"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Rig rig;
    rig.console.printText(c.printed);
    // Both cases must start from column 1: nothing printed yet, or 80 characters that filled the
    // row and wrapped.
    ASSERT_EQ(rig.console.cursorColumn(), 1);
    engine::eraseTrailingSpace(rig.console);
    rig.console.printLine("!");
    EXPECT_EQ(rig.device.rows, c.rows);
  }
}

}  // namespace
