#include "devices/terminal/keys.h"

#include <algorithm>

#include "console/codepage.h"
#include "console/keys.h"

namespace devices::terminal {

using console::InputEvent;
using namespace console::keys;

namespace {

ParsedInput takes(std::size_t consumed, const InputEvent& event) {
  ParsedInput parsed;
  parsed.consumed = consumed;
  parsed.event = event;
  return parsed;
}

ParsedInput takesKey(std::size_t consumed, std::uint8_t code) {
  if (code == kScanF8) {
    // F8 belongs to the front end: it mutes, and the program never sees it.
    ParsedInput parsed;
    parsed.consumed = consumed;
    parsed.toggleMute = true;
    return parsed;
  }
  return takes(consumed, InputEvent::key(code));
}

ParsedInput ignores(std::size_t consumed) {
  ParsedInput parsed;
  parsed.consumed = consumed;
  return parsed;
}

// Final bytes of CSI and SS3 sequences without a number:
//   final  key
constexpr struct {
  char final;
  std::uint8_t code;
} kLetterKeys[] = {
    {'A', kScanUp},  {'B', kScanDown}, {'C', kScanRight},  {'D', kScanLeft},   {'H', kScanHome},
    {'F', kScanEnd}, {'P', kScanF1},   {'Q', kScanF1 + 1}, {'R', kScanF1 + 2}, {'S', kScanF1 + 3},
};

// The numbers of CSI n ~ sequences (VT220 and xterm):
//   number  key
constexpr struct {
  int number;
  std::uint8_t code;
} kTildeKeys[] = {
    {1, kScanHome},     {2, kScanInsert},  {3, kScanDelete},  {4, kScanEnd},     {5, kScanPageUp},
    {6, kScanPageDown}, {7, kScanHome},    {8, kScanEnd},     {11, kScanF1},     {12, kScanF1 + 1},
    {13, kScanF1 + 2},  {14, kScanF1 + 3}, {15, kScanF1 + 4}, {17, kScanF1 + 5}, {18, kScanF1 + 6},
    {19, kScanF1 + 7},  {20, kScanF1 + 8}, {21, kScanF1 + 9}, {23, kScanF11},    {24, kScanF12},
};

std::optional<std::uint8_t> letterKey(char final) {
  for (const auto& key : kLetterKeys) {
    if (key.final == final) return key.code;
  }
  return std::nullopt;
}

ParsedInput parseCsi(std::string_view bytes, bool noMoreComing) {
  // bytes starts with ESC [. The Linux console sends F1..F5 as ESC [ [ A..E.
  if (bytes.size() >= 3 && bytes[2] == '[') {
    if (bytes.size() == 3) {
      return noMoreComing ? takesKey(1, kScanEscape) : ParsedInput{};
    }
    char letter = bytes[3];
    if (letter >= 'A' && letter <= 'E') {
      return takesKey(4, static_cast<std::uint8_t>(kScanF1 + (letter - 'A')));
    }
    return ignores(4);
  }
  // Parameter bytes 0x30..0x3F, intermediate bytes 0x20..0x2F, one final
  // byte 0x40..0x7E.
  std::size_t i = 2;
  while (i < bytes.size()) {
    if (i > kLongestKeySequence) {
      // No key is this long, however it ends: the same whatever pieces the
      // bytes came in.
      ParsedInput parsed = ignores(kLongestKeySequence + 1);
      parsed.runaway = true;
      return parsed;
    }
    auto b = static_cast<unsigned char>(bytes[i]);
    if (b >= 0x40 && b <= 0x7E) break;
    if (b < 0x20 || b > 0x3F) return ignores(i);  // broken off: drop what came
    ++i;
  }
  if (i == bytes.size()) {
    // A lone ESC [ is Alt+[ or the Escape key followed by [.
    return noMoreComing ? takesKey(1, kScanEscape) : ParsedInput{};
  }
  char final = bytes[i];
  std::size_t consumed = i + 1;
  std::string_view params = bytes.substr(2, i - 2);
  if (final == '~') {
    // The first number names the key; a modifier may follow after ';'.
    int number = 0;
    for (char c : params) {
      if (c < '0' || c > '9') break;
      number = std::min(number * 10 + (c - '0'), 1000);
    }
    for (const auto& key : kTildeKeys) {
      if (key.number == number) return takesKey(consumed, key.code);
    }
    if (number == 200) {
      ParsedInput parsed = ignores(consumed);
      parsed.pasteStarts = true;
      return parsed;
    }
    return ignores(consumed);
  }
  // Modified arrows arrive as ESC [ 1 ; 5 A and the like: the letter counts.
  if (params.find_first_not_of("0123456789;") == std::string_view::npos) {
    if (std::optional<std::uint8_t> code = letterKey(final)) return takesKey(consumed, *code);
  }
  return ignores(consumed);
}

std::size_t utf8Length(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 1;  // ASCII, or a byte that cannot begin a sequence
}

// An escape sequence, or the Escape key: bytes begins with ESC.
ParsedInput parseEscape(std::string_view bytes, bool noMoreComing) {
  if (bytes.size() == 1) return noMoreComing ? takesKey(1, kScanEscape) : ParsedInput{};
  char b1 = bytes[1];
  if (b1 == '[') return parseCsi(bytes, noMoreComing);
  if (b1 == 'O') {
    // SS3: F1..F4 and the cursor keys in application mode.
    if (bytes.size() == 2) return noMoreComing ? takesKey(1, kScanEscape) : ParsedInput{};
    if (std::optional<std::uint8_t> code = letterKey(bytes[2])) return takesKey(3, *code);
    return ignores(3);
  }
  // ESC before anything else (Alt+key, or two presses of Escape): the
  // Escape key, and the next byte is a key of its own.
  return takesKey(1, kScanEscape);
}

// The control bytes that are keys: Ctrl+C, Ctrl+Z, the line ends, Tab and
// the two backspaces; nothing for any other first byte.
std::optional<ParsedInput> parseControl(std::string_view bytes) {
  switch (bytes[0]) {
    case 0x03:
      return takes(1, InputEvent::quit(kInterruptStatus));
    case 0x1A: {
      ParsedInput parsed;
      parsed.consumed = 1;
      parsed.suspend = true;
      return parsed;
    }
    case '\r':
      // A pasted CR LF is one line end.
      return takes(bytes.size() >= 2 && bytes[1] == '\n' ? 2 : 1, InputEvent::enter());
    case '\n':
      return takes(1, InputEvent::enter());
    case '\t':
      return takesKey(1, kScanTab);
    case 0x7F:
    case 0x08:
      return takes(1, InputEvent::backspace());
    default:
      return std::nullopt;
  }
}

// One typed character in UTF-8, mapped to the code page.
ParsedInput parseText(std::string_view bytes, bool noMoreComing) {
  std::size_t length = utf8Length(static_cast<unsigned char>(bytes[0]));
  if (bytes.size() < length) {
    // The rest of the character may still be on its way, unless a byte that
    // cannot continue it is already here.
    bool continues = true;
    for (std::size_t i = 1; i < bytes.size(); ++i) {
      if ((static_cast<unsigned char>(bytes[i]) & 0xC0) != 0x80) continues = false;
    }
    // A character cut short is one character the code page cannot hold, not
    // one per byte.
    if (continues) {
      return noMoreComing ? takes(bytes.size(), InputEvent::character(console::kStandIn))
                          : ParsedInput{};
    }
  }
  // The character with what joins onto it, as far as it has come: an emoji
  // with its modifiers arrives in one write.
  std::string_view rest = bytes;
  std::optional<char32_t> character = console::takeCharacter(rest);
  std::size_t consumed = std::max<std::size_t>(1, bytes.size() - rest.size());
  std::optional<std::uint8_t> byte = character ? console::typedByte(*character) : std::nullopt;
  return takes(consumed, byte ? InputEvent::character(*byte) : InputEvent::refused());
}

}  // namespace

ParsedInput parseInput(std::string_view bytes, bool noMoreComing) {
  if (bytes[0] == '\x1b') return parseEscape(bytes, noMoreComing);
  if (std::optional<ParsedInput> control = parseControl(bytes)) return *control;
  return parseText(bytes, noMoreComing);
}

}  // namespace devices::terminal
