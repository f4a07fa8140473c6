// The import reader on inputs split into blocks every way: the lines it
// reads, and where it stops reading.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "memory/memory_commands.h"

namespace {

// Every way of cutting `input` into two blocks, and into blocks of one byte,
// gives the lines of the whole input at once.
TEST(ImportReader, TheLinesAreTheSameHoweverTheInputIsSplit) {
  struct Case {
    const char* label;
    std::string input;
  };
  const Case cases[] = {
      {"a byte-order mark, CRLF, an empty line, no last line end",
       "\xEF\xBB\xBFone\r\n\r\ncaf\xC3\xA9\r\nlast"},
      {"a line refused in the middle", "fine\n\xFF\xFE\nfine\n"},
      {"a line of 128 characters in three-byte characters",
       std::string() + "a\n" +
           [] {
             std::string line;
             for (int i = 0; i < 128; ++i) line += "\xE2\x96\x91";  // the light shade, one byte
             return line;
           }() +
           "\n"},
  };
  for (const Case& c : cases) {
    const memory::ImportLines whole = memory::readImportLines(c.input);
    for (std::size_t cut = 0; cut <= c.input.size(); ++cut) {
      memory::ImportReader reader;
      reader.take(c.input.substr(0, cut));
      reader.take(c.input.substr(cut));
      const memory::ImportLines split = reader.finish();
      EXPECT_EQ(split.texts, whole.texts) << c.label << ", cut at " << cut;
      EXPECT_EQ(split.problems, whole.problems) << c.label << ", cut at " << cut;
    }
    memory::ImportReader bytes;
    for (char b : c.input) bytes.take(std::string(1, b));
    const memory::ImportLines one = bytes.finish();
    EXPECT_EQ(one.texts, whole.texts) << c.label << ", a byte at a time";
    EXPECT_EQ(one.problems, whole.problems) << c.label << ", a byte at a time";
  }
  EXPECT_EQ(memory::readImportLines(cases[0].input).texts,
            (std::vector<std::string>{"ONE", "CAF\x90", "LAST"}));
  EXPECT_EQ(memory::readImportLines(cases[2].input).texts.at(1), std::string(128, '\xB0'));
  // 128 emoji, four bytes each, are 128 stand-ins, as typed.
  std::string emoji;
  for (int i = 0; i < 128; ++i) emoji += "\xF0\x9F\x98\x80";
  EXPECT_EQ(memory::readImportLines("\xEF\xBB\xBF" + emoji + "\r\n").texts,
            std::vector<std::string>{std::string(128, '\xFE')});
}

// Reading stops, and take says so, where the import is refused whatever
// follows; the problem names the line.
TEST(ImportReader, ReadingStopsWhereNothingThatFollowsCouldBeImported) {
  struct Case {
    const char* label;
    std::string block;  // given again and again
    std::string lastProblem;
  };
  const Case cases[] = {
      {"zero bytes without a line end", std::string(4096, '\0'),
       "line 1: more than 128 characters"},
      {"one short line after another", "A\n", "line 32701: more than 32700 statements to import"},
      {"one refused line after another", "\xFF\n",
       "line 20: 20 lines refused; the rest is not read"},
      {"empty lines that never end", std::string(4096, '\n'),
       "line 16905901: the input is longer than an import can be (16905900 bytes)"},
  };
  for (const Case& c : cases) {
    memory::ImportReader reader;
    int blocks = 0;
    while (reader.take(c.block)) {
      ASSERT_LT(++blocks, 100000) << c.label << ": never stops";
    }
    const memory::ImportLines lines = reader.finish();
    EXPECT_TRUE(lines.texts.empty()) << c.label;
    ASSERT_FALSE(lines.problems.empty()) << c.label;
    EXPECT_EQ(lines.problems.back(), c.lastProblem) << c.label;
  }
  // 32700 statements with blank lines between them are taken whole.
  memory::ImportReader reader;
  for (int n = 0; n < 32700; ++n) ASSERT_TRUE(reader.take("A\n\r\n\n"));
  EXPECT_EQ(reader.finish().texts.size(), 32700u);
}

}  // namespace
