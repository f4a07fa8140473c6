#include "console/codepage.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <utility>

namespace console {

namespace {

// The code point each byte shows. Byte 0 has no graphic of its own and shows
// as a blank, so it comes out as U+0020 (and does not come back as byte 0).
constexpr std::array<char32_t, 256> kCodePoints = {
    // 0x00..0x1F: the graphics the PC shows for the control bytes.
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  //
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  //
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  //
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  //
    // 0x20..0x7F: ASCII, with the house for 0x7F.
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,  //
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,  //
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,  //
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,  //
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,  //
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,  //
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,  //
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,  //
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,  //
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,  //
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,  //
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,  //
    // 0x80..0xAF: accented letters, currency, punctuation.
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  //
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  //
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  //
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  //
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  //
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  //
    // 0xB0..0xDF: shades, box drawing, blocks.
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  //
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  //
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  //
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  //
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  //
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  //
    // 0xE0..0xFF: Greek letters and mathematical signs, no-break space last.
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  //
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  //
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  //
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  //
};

// The accented small letters the code page also has a capital for; the others
// (a circumflex, a acute and the like) stay as they are.
constexpr std::pair<std::uint8_t, std::uint8_t> kAccentedCapitals[] = {
    {0x87, 0x80},  // c cedilla
    {0x81, 0x9A},  // u diaeresis
    {0x82, 0x90},  // e acute
    {0x84, 0x8E},  // a diaeresis
    {0x86, 0x8F},  // a ring
    {0x91, 0x92},  // ae
    {0x94, 0x99},  // o diaeresis
    {0xA4, 0xA5},  // n tilde
};

constexpr char32_t kReplacement = 0xFFFD;

// Each byte's UTF-8 form: at most three bytes, the code page lying in the
// first 65536 code points.
struct Utf8Form {
  char bytes[3] = {};
  std::uint8_t size = 0;
};
constexpr std::array<Utf8Form, 256> kUtf8Forms = [] {
  std::array<Utf8Form, 256> forms{};
  for (std::size_t b = 0; b < forms.size(); ++b) {
    const char32_t c = kCodePoints[b];
    Utf8Form& f = forms[b];
    if (c < 0x80) {
      f.bytes[0] = static_cast<char>(c);
      f.size = 1;
    } else if (c < 0x800) {
      f.bytes[0] = static_cast<char>(0xC0 | (c >> 6));
      f.bytes[1] = static_cast<char>(0x80 | (c & 0x3F));
      f.size = 2;
    } else {
      f.bytes[0] = static_cast<char>(0xE0 | (c >> 12));
      f.bytes[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      f.bytes[2] = static_cast<char>(0x80 | (c & 0x3F));
      f.size = 3;
    }
  }
  return forms;
}();

// Bytes 1..255 by the code point they show, for the way back.
constexpr std::array<std::pair<char32_t, std::uint8_t>, 255> kBytesByCodePoint = [] {
  std::array<std::pair<char32_t, std::uint8_t>, 255> pairs{};
  for (std::size_t b = 1; b < kCodePoints.size(); ++b) {
    pairs[b - 1] = {kCodePoints[b], static_cast<std::uint8_t>(b)};
  }
  std::sort(pairs.begin(), pairs.end());
  return pairs;
}();

// The bytes that stand for themselves in UTF-8: printable ASCII (the
// control bytes and 0x7F show graphics).
bool printableAscii(char c) { return static_cast<unsigned char>(c) - 0x20u < 0x5Fu; }

// Whether all eight bytes of `w` are printable ASCII, all at once: none has
// its high bit, none is below 0x20, none is 0x7F (the tests for a byte below
// n and for a zero byte over a whole word, exact for bytes below 0x80).
bool printableAscii(std::uint64_t w) {
  constexpr std::uint64_t kOnes = 0x0101010101010101;
  constexpr std::uint64_t kHighs = 0x8080808080808080;
  const std::uint64_t below = (w - 0x20 * kOnes) & ~w & kHighs;
  const std::uint64_t deletes = w ^ (0x7F * kOnes);  // zero where a byte is 0x7F
  return ((w & kHighs) | below | ((deletes - kOnes) & ~deletes & kHighs)) == 0;
}

bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

bool isControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c < 0xA0); }

bool isRegionalIndicator(char32_t c) { return c >= 0x1F1E6 && c <= 0x1F1FF; }

// The code points that change the look of the character before them and show
// nothing of their own.
bool modifiesTheOneBefore(char32_t c) {
  return (c >= 0xFE00 && c <= 0xFE0F)        // variation selectors
         || (c >= 0x1F3FB && c <= 0x1F3FF)   // skin tones
         || c == 0x20E3                      // the enclosing keycap
         || (c >= 0xE0020 && c <= 0xE007F);  // tags (the flags of regions)
}

constexpr char32_t kZeroWidthJoiner = 0x200D;

}  // namespace

void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

char32_t unicodeOf(std::uint8_t b) { return kCodePoints[b]; }

std::optional<std::uint8_t> fromUnicode(char32_t c) {
  // Control characters are never text: a typed Tab, Escape or Delete is refused
  // rather than turned into the graphic that shares its byte.
  if (c < 0x20 || c == 0x7F) return std::nullopt;
  if (c < 0x7F) return static_cast<std::uint8_t>(c);
  // Byte 0 is skipped: it only stands in for a blank, which is 0x20. Of two
  // bytes that showed the same code point the lower would be found first.
  const auto found = std::lower_bound(kBytesByCodePoint.begin(), kBytesByCodePoint.end(),
                                      std::pair<char32_t, std::uint8_t>{c, 0});
  if (found == kBytesByCodePoint.end() || found->first != c) return std::nullopt;
  return found->second;
}

std::optional<std::uint8_t> typedByte(char32_t c) {
  if (isControl(c)) return std::nullopt;
  return fromUnicode(c).value_or(kStandIn);
}

std::optional<std::uint8_t> lineByte(char32_t c) {
  return c == U'\t' ? std::optional<std::uint8_t>('\t') : typedByte(c);
}

std::optional<char32_t> takeCharacter(std::string_view& in) {
  const std::optional<char32_t> first = decodeUtf8(in);
  if (!first) return std::nullopt;
  bool flagLetterDue = isRegionalIndicator(*first);
  for (;;) {
    std::string_view rest = in;
    const std::optional<char32_t> next = decodeUtf8(rest);
    if (!next) break;
    if (*next == kZeroWidthJoiner) {
      // The joiner and the character it joins on, with what modifies that;
      // a joiner at the end joins nothing and goes with the character.
      decodeUtf8(rest);
      flagLetterDue = false;
    } else if (flagLetterDue && isRegionalIndicator(*next)) {
      flagLetterDue = false;
    } else if (!modifiesTheOneBefore(*next)) {
      break;
    }
    in = rest;
  }
  return first;
}

// Each byte's upper-case form, from the rule above made once.
constexpr std::array<std::uint8_t, 256> kUpperCase = [] {
  std::array<std::uint8_t, 256> upper{};
  for (std::size_t b = 0; b < upper.size(); ++b) {
    upper[b] = static_cast<std::uint8_t>(b);
    if (b >= 'a' && b <= 'z') upper[b] = static_cast<std::uint8_t>(b - 'a' + 'A');
    for (const auto& [small, capital] : kAccentedCapitals) {
      if (b == small) upper[b] = capital;
    }
  }
  return upper;
}();

std::uint8_t toUpper(std::uint8_t b) { return kUpperCase[b]; }

std::string toUpper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(toUpper(static_cast<std::uint8_t>(c)));
  return out;
}

std::size_t plainAsciiPrefix(std::string_view text) {
  const char* const start = text.data();
  const char* const end = start + text.size();
  const char* at = start;
  for (std::uint64_t word; end - at >= 8; at += 8) {
    std::memcpy(&word, at, sizeof word);
    if (!printableAscii(word)) break;
  }
  while (at < end && printableAscii(*at)) ++at;
  return static_cast<std::size_t>(at - start);
}

void appendUtf8Text(std::string& out, std::string_view codePageText) {
  // Room for the longest form of every byte (three bytes), cut to what was
  // written at the end: each form is copied whole, its three bytes at once.
  const std::size_t start = out.size();
  out.resize(start + 3 * codePageText.size());
  char* to = out.data() + start;
  const char* at = codePageText.data();
  const char* const end = at + codePageText.size();
  while (at < end) {
    std::uint64_t word;
    if (end - at >= 8 && (std::memcpy(&word, at, sizeof word), printableAscii(word))) {
      // Eight bytes that are their own UTF-8.
      std::memcpy(to, at, sizeof word);
      to += sizeof word;
      at += sizeof word;
      continue;
    }
    const Utf8Form& form = kUtf8Forms[static_cast<unsigned char>(*at++)];
    std::memcpy(to, form.bytes, sizeof form.bytes);
    to += form.size;
  }
  out.resize(static_cast<std::size_t>(to - out.data()));
}

std::string toUtf8(std::string_view codePageText) {
  std::string out;
  out.reserve(codePageText.size());
  appendUtf8Text(out, codePageText);
  return out;
}

std::optional<char32_t> decodeUtf8(std::string_view& in) {
  if (in.empty()) return std::nullopt;
  const auto byte = [&in](std::size_t i) { return static_cast<unsigned char>(in[i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) {
    in.remove_prefix(1);
    return lead;
  }

  // The length the lead byte announces, the smallest code point that length
  // may carry (anything below is an overlong form), and the lead's own bits.
  std::size_t length = 0;
  char32_t least = 0;
  char32_t c = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    least = 0x80;
    c = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    least = 0x800;
    c = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    least = 0x10000;
    c = lead & 0x07;
  }
  // A stray continuation byte, C0/C1 (always overlong) or F5..FF (beyond
  // U+10FFFF) leaves length at 0.
  bool valid = length != 0 && in.size() >= length;
  for (std::size_t i = 1; valid && i < length; ++i) {
    if (!isContinuation(byte(i))) {
      valid = false;
    } else {
      c = (c << 6) | (byte(i) & 0x3F);
    }
  }
  valid = valid && c >= least && c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF);

  // On a fault only the first byte goes, so that a good sequence right behind
  // a broken one is still read.
  in.remove_prefix(valid ? length : 1);
  return valid ? c : kReplacement;
}

std::optional<std::string> fromUtf8(std::string_view utf8) {
  std::string codePage;
  while (std::optional<char32_t> c = decodeUtf8(utf8)) {
    // A malformed sequence decodes as U+FFFD, which the code page lacks.
    const std::optional<std::uint8_t> byte = fromUnicode(*c);
    if (!byte) return std::nullopt;
    codePage += static_cast<char>(*byte);
  }
  return codePage;
}

}  // namespace console
