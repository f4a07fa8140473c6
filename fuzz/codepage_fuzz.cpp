// Fuzzes the code page edge: UTF-8 typed at a terminal or a window decoded
// into code page bytes, and code page bytes encoded back for the screen.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "console/codepage.h"
#include "fuzz_check.h"

namespace {

using fuzz_support::require;

constexpr char32_t kReplacement = 0xFFFD;

struct Decoded {
  char32_t c;
  std::size_t length;
};

// A strict decoder written from the table of well-formed byte sequences, to
// hold the console's against: a malformed sequence gives the replacement
// character for its first byte only.
Decoded referenceDecode(std::string_view in) {
  const auto b = [&in](std::size_t i) { return static_cast<unsigned char>(in[i]); };
  const unsigned char lead = b(0);
  if (lead < 0x80) return {lead, 1};
  std::size_t length = 0;
  unsigned char low = 0x80;  // range of the second byte
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead == 0xE0) {
    length = 3, low = 0xA0;
  } else if (lead == 0xED) {
    length = 3, high = 0x9F;
  } else if (lead >= 0xE1 && lead <= 0xEF) {
    length = 3;
  } else if (lead == 0xF0) {
    length = 4, low = 0x90;
  } else if (lead == 0xF4) {
    length = 4, high = 0x8F;
  } else if (lead >= 0xF1 && lead <= 0xF3) {
    length = 4;
  } else {
    return {kReplacement, 1};
  }
  if (in.size() < length || b(1) < low || b(1) > high) return {kReplacement, 1};
  for (std::size_t i = 2; i < length; ++i) {
    if (b(i) < 0x80 || b(i) > 0xBF) return {kReplacement, 1};
  }
  char32_t c = lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) c = (c << 6) | (b(i) & 0x3F);
  return {c, length};
}

// The bytes as typed UTF-8: every sequence is consumed, at least one byte at
// a time, and what the code page holds maps back to the same code point.
void checkDecoding(std::string_view bytes) {
  std::string_view rest = bytes;
  while (!rest.empty()) {
    const std::size_t before = rest.size();
    const Decoded expected = referenceDecode(rest);
    const std::string_view sequence = rest.substr(0, 4);
    const std::optional<char32_t> c = console::decodeUtf8(rest);
    require(c.has_value(), "decodeUtf8 gives a character for non-empty input", sequence);
    const std::size_t consumed = before - rest.size();
    require(consumed >= 1 && consumed <= 4, "decodeUtf8 consumes 1 to 4 bytes", sequence);
    require(*c == expected.c && consumed == expected.length,
            "decodeUtf8 agrees with the table of well-formed sequences", sequence);
    if (const auto byte = console::fromUnicode(*c)) {
      require(console::unicodeOf(*byte) == *c, "fromUnicode maps back to the same code point",
              sequence);
    }
    if (*c < 0x20 || *c == 0x7F) {
      require(!console::fromUnicode(*c), "control characters are never taken as text", sequence);
    }
  }
  std::string_view empty;
  require(!console::decodeUtf8(empty), "empty input decodes to nothing");
}

// The bytes as typed text, a character at a time: each takes at least one
// byte and begins with the code point decodeUtf8 reads there; it becomes a
// byte unless it is a control character, and a tab only in a line.
void checkTyping(std::string_view bytes) {
  std::string_view rest = bytes;
  while (!rest.empty()) {
    const std::size_t before = rest.size();
    const std::string_view sequence = rest.substr(0, 16);
    std::string_view first = rest;
    const std::optional<char32_t> expected = console::decodeUtf8(first);
    const std::optional<char32_t> c = console::takeCharacter(rest);
    require(c.has_value() && c == expected, "takeCharacter begins with the first code point",
            sequence);
    require(rest.size() < before && rest.size() <= first.size(),
            "takeCharacter consumes at least that code point", sequence);
    const bool control = *c < 0x20 || (*c >= 0x7F && *c < 0xA0);
    require(console::typedByte(*c).has_value() != control,
            "every typed character but a control becomes a byte", sequence);
    require(console::lineByte(*c).has_value() == (!control || *c == U'\t'),
            "a line takes a tab as well", sequence);
  }
}

// The bytes as code page text: encoding for the screen and decoding again
// gives every byte back (byte 0, shown as a blank, gives a byte that looks
// the same), and upper-casing is stable.
void checkEncoding(std::string_view text) {
  const std::string utf8 = console::toUtf8(text);
  std::string_view rest = utf8;
  for (char original : text) {
    const auto b = static_cast<std::uint8_t>(original);
    const std::optional<char32_t> c = console::decodeUtf8(rest);
    require(c.has_value() && *c == console::unicodeOf(b), "toUtf8 encodes unicodeOf each byte",
            std::string(1, original));
    require(*c != kReplacement, "every code page byte has a character of its own",
            std::string(1, original));
    const std::optional<std::uint8_t> back = console::fromUnicode(*c);
    if (b >= 0x20) {
      require(back == b, "a code page byte round-trips through UTF-8", std::string(1, original));
    } else if (back) {
      require(console::unicodeOf(*back) == *c, "byte 0 and the controls come back alike",
              std::string(1, original));
    }
  }
  require(rest.empty(), "toUtf8 writes nothing beyond the characters", text);

  const std::string upper = console::toUpper(text);
  require(upper.size() == text.size(), "toUpper keeps the length", text);
  require(console::toUpper(upper) == upper, "toUpper is stable", text);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    const auto u = static_cast<unsigned char>(upper[i]);
    if (b >= 'a' && b <= 'z') {
      require(u == b - 'a' + 'A', "a to z become A to Z", text.substr(i, 1));
    } else if (b < 0x80) {
      require(u == b, "other ASCII stays as it is", text.substr(i, 1));
    } else {
      require(u >= 0x80, "an accented letter never becomes ASCII", text.substr(i, 1));
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  checkDecoding(bytes);
  checkTyping(bytes);
  checkEncoding(bytes);
  return 0;
}
