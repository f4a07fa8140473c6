// The single-byte character set of every string in the program: the classic
// PC code page 437. Devices translate to and from UTF-8 at the edge.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace console {

// The Unicode code point that code page byte `b` shows. Bytes 1..31 and 127
// are the classic graphic characters (smileys, arrows, the house); byte 0 shows as a blank.
char32_t unicodeOf(std::uint8_t b);

// The code page byte for a code point, or nothing when the code page cannot
// hold it. Printable ASCII maps to itself; control characters map to nothing.
std::optional<std::uint8_t> fromUnicode(char32_t c);

// ---- Typed text -------------------------------------------------------------
// Every edge that takes text from the user (a key, a piped line, a paste, an
// imported line) maps it through the functions below, so that a character
// becomes the same byte whichever way it came in.

// The byte that stands for a character the code page cannot hold (an emoji, a
// letter of another script, a malformed sequence): the black square 0xFE. It
// is neither a blank nor punctuation, no letter with a capital and in no table
// of the conversation, so a line that holds it is taken or refused for the
// same reasons as the line typed, and it is plainly there on the screen and in
// the statement file rather than gone.
inline constexpr std::uint8_t kStandIn = 0xFE;

// The byte a typed character becomes: its own byte in the code page, or
// kStandIn when the code page has none. Nothing for a control character (C0,
// DEL, C1): that is a key without a character, refused with the console's beep.
std::optional<std::uint8_t> typedByte(char32_t c);

// As typedByte, for a character of a line of text (a piped line, a paste, an
// imported line): a tab stays a tab, byte 9, which the console's value reader
// takes as a blank and which shows as a circle.
std::optional<std::uint8_t> lineByte(char32_t c);

// Decodes one character of typed text from the front of `in` and removes it,
// together with the code points that only join onto it and make one picture
// with it: variation selectors, skin tones, the enclosing keycap, tag
// characters, a zero-width joiner with the character it joins (a family of
// three is one character), and the second letter of a flag. A malformed
// sequence gives U+FFFD, as decodeUtf8 does. Nothing when `in` is empty.
std::optional<char32_t> takeCharacter(std::string_view& in);

// The upper-case form of a code page byte: a..z, and the accented letters the
// code page also has a capital for (for example e acute to E acute). Bytes
// without a capital in the code page come back unchanged.
std::uint8_t toUpper(std::uint8_t b);
std::string toUpper(std::string_view text);

// Appends the UTF-8 form of one code point.
void appendUtf8(std::string& out, char32_t c);

// Code page bytes to UTF-8.
std::string toUtf8(std::string_view codePageText);
// The same, appended to `out`, a run of plain ASCII at a time.
void appendUtf8Text(std::string& out, std::string_view codePageText);

// How many bytes at the start of `text` are printable ASCII (0x20..0x7E),
// which are the same bytes in UTF-8 and in the code page.
std::size_t plainAsciiPrefix(std::string_view text);

// UTF-8 text in the code page, whole: nothing when a sequence is malformed
// or a character has no place in the code page (control characters
// included).
std::optional<std::string> fromUtf8(std::string_view utf8);

// Decodes one UTF-8 sequence from the front of `in` and removes it; gives
// U+FFFD for a malformed sequence (one byte consumed). Empty input gives
// nothing.
std::optional<char32_t> decodeUtf8(std::string_view& in);

}  // namespace console
