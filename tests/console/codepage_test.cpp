#include "console/codepage.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/font.h"

namespace console {
namespace {

std::string byteText(int b) { return std::string(1, static_cast<char>(b)); }

// Every byte goes out as UTF-8 and comes back as the same byte. Byte 0 is the
// one exception: it shows as a blank, goes out as U+0020 and comes back as
// the blank 0x20, since U+0000 typed in is a control character.
TEST(CodePageTest, EveryByteRoundTripsThroughUtf8) {
  for (int b = 0; b < 256; ++b) {
    std::string utf8 = toUtf8(byteText(b));
    std::string_view rest = utf8;
    std::optional<char32_t> c = decodeUtf8(rest);
    ASSERT_TRUE(c.has_value()) << "byte " << b;
    EXPECT_TRUE(rest.empty()) << "byte " << b << " left bytes behind";
    EXPECT_EQ(*c, unicodeOf(static_cast<std::uint8_t>(b))) << "byte " << b;
    std::optional<std::uint8_t> back = fromUnicode(*c);
    ASSERT_TRUE(back.has_value()) << "byte " << b;
    EXPECT_EQ(*back, b == 0 ? 0x20 : b) << "byte " << b;
  }
}

// Text is converted eight bytes at a time while they are plain ASCII: every
// byte, at every place in a run of letters longer than a word, comes out as
// the same byte alone does, and so does the rest of the run around it.
TEST(CodePageTest, EveryByteAtEveryPlaceInARunConvertsAsItDoesAlone) {
  constexpr std::size_t kRun = 19;  // two words and a little
  for (int b = 0; b < 256; ++b) {
    for (std::size_t at = 0; at < kRun; ++at) {
      std::string text(kRun, 'A');
      text[at] = static_cast<char>(b);
      const std::string want =
          std::string(at, 'A') + toUtf8(byteText(b)) + std::string(kRun - at - 1, 'A');
      EXPECT_EQ(toUtf8(text), want) << "byte " << b << " at " << at;
      std::string appended = "x";
      appendUtf8Text(appended, text);
      EXPECT_EQ(appended, "x" + want) << "byte " << b << " at " << at;
    }
  }
}

// The round trip cannot see a table that is shifted or whose rows are
// swapped; a few fixed points across it can.
TEST(CodePageTest, BytesShowTheirClassicCodePoints) {
  struct Case {
    const char* label;
    std::uint8_t byte;
    char32_t codePoint;
  } cases[] = {
      {"blank for byte 0", 0x00, 0x0020},
      {"white smiley", 0x01, 0x263A},
      {"pilcrow", 0x14, 0x00B6},
      {"right triangle", 0x10, 0x25BA},
      {"down triangle", 0x1F, 0x25BC},
      {"plain letter A", 0x41, 0x0041},
      {"house", 0x7F, 0x2302},
      {"C cedilla", 0x80, 0x00C7},
      {"peseta", 0x9E, 0x20A7},
      {"reversed not", 0xA9, 0x2310},
      {"light shade", 0xB0, 0x2591},
      {"double corner", 0xC9, 0x2554},
      {"full block", 0xDB, 0x2588},
      {"alpha", 0xE0, 0x03B1},
      {"sharp s", 0xE1, 0x00DF},
      {"superscript n", 0xFC, 0x207F},
      {"no-break space", 0xFF, 0x00A0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(unicodeOf(c.byte), c.codePoint) << c.label;
  }
  EXPECT_EQ(toUtf8("\x01\xC9\x41"),
            "\xE2\x98\xBA\xE2\x95\x94"
            "A");
}

TEST(CodePageTest, FromUnicodeRefusesControlsAndForeignCharacters) {
  struct Case {
    const char* label;
    char32_t codePoint;
    std::optional<std::uint8_t> expected;
  } cases[] = {
      {"NUL", 0x0000, std::nullopt},
      {"Tab", 0x0009, std::nullopt},
      {"Escape", 0x001B, std::nullopt},
      {"Delete", 0x007F, std::nullopt},
      {"C1 control", 0x0085, std::nullopt},
      {"euro sign, not in the code page", 0x20AC, std::nullopt},
      {"A grave, not in the code page", 0x00C0, std::nullopt},
      {"emoji beyond the BMP", 0x1F600, std::nullopt},
      {"replacement character", 0xFFFD, std::nullopt},
      {"blank", 0x0020, 0x20},
      {"tilde, last printable ASCII", 0x007E, 0x7E},
      {"smiley typed as itself", 0x263A, 0x01},
      {"house typed as itself", 0x2302, 0x7F},
      {"e acute", 0x00E9, 0x82},
      {"no-break space", 0x00A0, 0xFF},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fromUnicode(c.codePoint), c.expected) << c.label;
  }
}

// Over the whole code page: the letters a..z and the eight accented small
// letters that have a capital get it; every other byte is left alone (the
// small letters without a capital, such as a circumflex, among them).
TEST(CodePageTest, ToUpperChangesOnlyLettersWithACapital) {
  std::map<int, int> capitals = {{0x87, 0x80}, {0x81, 0x9A}, {0x82, 0x90}, {0x84, 0x8E},
                                 {0x86, 0x8F}, {0x91, 0x92}, {0x94, 0x99}, {0xA4, 0xA5}};
  for (int b = 'a'; b <= 'z'; ++b) capitals[b] = b - 'a' + 'A';
  for (int b = 0; b < 256; ++b) {
    auto it = capitals.find(b);
    int expected = it == capitals.end() ? b : it->second;
    EXPECT_EQ(toUpper(static_cast<std::uint8_t>(b)), expected) << "byte " << b;
  }
  EXPECT_EQ(toUpper(std::string_view("bob \x82t\xA4 z{\x83")), "BOB \x90T\xA5 Z{\x83");
  EXPECT_EQ(toUpper(std::string_view("")), "");
}

std::vector<char32_t> decodeAll(std::string_view in) {
  std::vector<char32_t> out;
  while (std::optional<char32_t> c = decodeUtf8(in)) out.push_back(*c);
  return out;
}

TEST(CodePageTest, DecodeUtf8IsStrictAndDropsOneByteAtAFault) {
  constexpr char32_t kBad = 0xFFFD;
  struct Case {
    const char* label;
    std::string_view bytes;
    std::vector<char32_t> expected;
  } cases[] = {
      {"lone continuation byte", "\x80", {kBad}},
      {"overlong slash in two bytes", "\xC0\xAF", {kBad, kBad}},
      {"overlong NUL in two bytes", "\xC1\x80", {kBad, kBad}},
      {"overlong in three bytes", "\xE0\x80\xAF", {kBad, kBad, kBad}},
      {"overlong in four bytes", "\xF0\x80\x80\xAF", {kBad, kBad, kBad, kBad}},
      {"high surrogate", "\xED\xA0\x80", {kBad, kBad, kBad}},
      {"low surrogate", "\xED\xBF\xBF", {kBad, kBad, kBad}},
      {"above U+10FFFF", "\xF4\x90\x80\x80", {kBad, kBad, kBad, kBad}},
      {"lead byte F5", "\xF5\x80\x80\x80", {kBad, kBad, kBad, kBad}},
      {"bytes FE and FF", "\xFE\xFF", {kBad, kBad}},
      {"sequence cut by the end", "\xE2\x98", {kBad, kBad}},
      {"sequence cut by ASCII keeps the ASCII",
       "\xE2\x98"
       "A",
       {kBad, kBad, 'A'}},
      {"good sequence behind a bad byte", "\xFF\xC3\xA9", {kBad, 0x00E9}},
      {"last two-byte code point", "\xDF\xBF", {0x07FF}},
      {"first three-byte code point", "\xE0\xA0\x80", {0x0800}},
      {"just below the surrogates", "\xED\x9F\xBF", {0xD7FF}},
      {"just above the surrogates", "\xEE\x80\x80", {0xE000}},
      {"first four-byte code point", "\xF0\x90\x80\x80", {0x10000}},
      {"last code point", "\xF4\x8F\xBF\xBF", {0x10FFFF}},
      {"ASCII with a NUL byte", std::string_view("a\0b", 3), {'a', 0, 'b'}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(decodeAll(c.bytes), c.expected) << c.label;
  }
  std::string_view empty;
  EXPECT_EQ(decodeUtf8(empty), std::nullopt);
}

// Typed text: a character the code page lacks becomes the one stand-in, a
// control character nothing (the beep), and a tab stays a tab only in a line.
TEST(CodePageTest, TypedCharactersBecomeTheirByteOrTheStandIn) {
  struct Case {
    const char* label;
    char32_t codePoint;
    std::optional<std::uint8_t> typed;
    std::optional<std::uint8_t> inALine;
  } cases[] = {
      {"letter", U'a', 'a', 'a'},
      {"e acute", 0x00E9, 0x82, 0x82},
      {"smiley typed as itself", 0x263A, 0x01, 0x01},
      {"the stand-in typed as itself", 0x25A0, kStandIn, kStandIn},
      {"emoji", 0x1F600, kStandIn, kStandIn},
      {"Chinese letter", 0x4E2D, kStandIn, kStandIn},
      {"euro sign", 0x20AC, kStandIn, kStandIn},
      {"a malformed sequence's U+FFFD", 0xFFFD, kStandIn, kStandIn},
      {"Tab", U'\t', std::nullopt, '\t'},
      {"NUL", 0x0000, std::nullopt, std::nullopt},
      {"Escape", 0x001B, std::nullopt, std::nullopt},
      {"Delete", 0x007F, std::nullopt, std::nullopt},
      {"C1 control", 0x0085, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(typedByte(c.codePoint), c.typed) << c.label;
    EXPECT_EQ(lineByte(c.codePoint), c.inALine) << c.label;
  }
  // What makes a line refused is a blank, a comma or end punctuation; the
  // stand-in is none of them, and stays itself when the line is upper-cased.
  EXPECT_EQ(std::string_view(" ,.!?'\"").find(static_cast<char>(kStandIn)), std::string_view::npos);
  EXPECT_EQ(toUpper(kStandIn), kStandIn);
}

// One character of typed text with what joins onto it: each case's text and
// the code points taken one after another.
TEST(CodePageTest, TakeCharacterKeepsWhatJoinsOntoACharacterWithIt) {
  struct Case {
    const char* label;
    std::string utf8;
    std::vector<char32_t> characters;
  } cases[] = {
      {"plain letters", "ab", {U'a', U'b'}},
      {"emoji with a skin tone", "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD!", {0x1F44D, U'!'}},
      {"heart with its emoji selector", "\xE2\x9D\xA4\xEF\xB8\x8F.", {0x2764, U'.'}},
      {"smiley with its text selector", "\xE2\x98\xBA\xEF\xB8\x8E", {0x263A}},
      {"family joined by zero-width joiners",
       "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7 ",
       {0x1F468, U' '}},
      {"a joiner at the end joins nothing", "\xF0\x9F\x91\xA8\xE2\x80\x8D", {0x1F468}},
      {"two flags, two letters each",
       "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA",
       {0x1F1EB, 0x1F1E9}},
      {"keycap", "1\xEF\xB8\x8F\xE2\x83\xA3", {U'1'}},
      {"a combining accent is a character of its own", "e\xCC\x81", {U'e', 0x0301}},
      {"malformed bytes, one each", "\xFF\xC3", {0xFFFD, 0xFFFD}},
      {"a blank is never joined on", "\xF0\x9F\x98\x80 \xF0\x9F\x98\x80", {0x1F600, U' ', 0x1F600}},
  };
  for (const Case& c : cases) {
    std::vector<char32_t> taken;
    for (std::string_view rest = c.utf8; auto character = takeCharacter(rest);) {
      taken.push_back(*character);
    }
    EXPECT_EQ(taken, c.characters) << c.label;
  }
}

TEST(CodePageTest, FromUtf8TakesAWholeTextOrNothing) {
  struct Case {
    const char* label;
    std::string_view utf8;
    std::optional<std::string> expected;
  } cases[] = {
      {"empty", "", std::string()},
      {"ASCII", "Sam 2", std::string("Sam 2")},
      {"accented and box characters", "\xC3\xA9\xE2\x95\x94", std::string("\x82\xC9")},
      {"a character the code page lacks at the end", "ab\xE4\xB8\xAD", std::nullopt},
      {"a tab inside", "B\tOB", std::nullopt},
      {"a malformed sequence", "A\xC3", std::nullopt},
      {"a NUL byte", std::string_view("a\0b", 3), std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fromUtf8(c.utf8), c.expected) << c.label;
  }
}

bool hasPixels(std::uint8_t b) {
  for (std::uint8_t row : kFont8x14[b]) {
    if (row != 0) return true;
  }
  return false;
}

// Every byte but the blanks draws something, and no two bytes draw the same
// glyph: a font that stood the single-line corner in for the double one, or
// an arrow for a triangle, fails here.
TEST(FontTest, EveryVisibleByteHasAGlyphOfItsOwn) {
  std::map<std::array<std::uint8_t, 14>, int> seen;
  for (int b = 0; b < 256; ++b) {
    bool blank = b == 0x00 || b == 0x20 || b == 0xFF;
    EXPECT_EQ(hasPixels(static_cast<std::uint8_t>(b)), !blank) << "byte " << b;
    if (blank) continue;
    auto [it, fresh] = seen.emplace(kFont8x14[b], b);
    EXPECT_TRUE(fresh) << "byte " << b << " draws the same as byte " << it->second;
  }
}

TEST(FontTest, BlocksFillTheCellWithTheLeftPixelInTheHighBit) {
  for (int row = 0; row < 14; ++row) {
    EXPECT_EQ(kFont8x14[0xDB][row], 0xFF) << "full block, row " << row;
    EXPECT_EQ(kFont8x14[0xDD][row], 0xF0) << "left half block, row " << row;
    EXPECT_EQ(kFont8x14[0xDE][row], 0x0F) << "right half block, row " << row;
  }
  // The letter A stands on the base line and leaves the descender rows free.
  EXPECT_NE(kFont8x14['A'][11], 0);
  EXPECT_EQ(kFont8x14['A'][12], 0);
  EXPECT_EQ(kFont8x14['A'][13], 0);
}

}  // namespace
}  // namespace console
