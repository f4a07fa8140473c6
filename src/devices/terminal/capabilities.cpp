#include "devices/terminal/capabilities.h"

#include <algorithm>

#include "devices/shared/title.h"
#include "devices/terminal/keys.h"

namespace devices::terminal {

// ============================================================================
// Modes
// ============================================================================

namespace {

// The option values:
//   name      mode
constexpr struct {
  std::string_view name;
  Graphics graphics;
} kGraphicsNames[] = {
    {"cells", Graphics::Cells},
    {"halves", Graphics::Halves},
    {"sixel", Graphics::Sixel},
    {"kitty", Graphics::Kitty},
};

// The device attribute that announces sixel graphics.
constexpr int kSixelAttribute = 4;

}  // namespace

std::optional<Graphics> graphicsNamed(std::string_view name) {
  for (const auto& entry : kGraphicsNames) {
    if (entry.name == name) return entry.graphics;
  }
  return std::nullopt;
}

Graphics chooseGraphics(const TerminalAnswers& answers, std::optional<Graphics> forced) {
  if (forced) return *forced;
  if (answers.kittyGraphics) return Graphics::Kitty;
  bool sixel = std::find(answers.attributes.begin(), answers.attributes.end(), kSixelAttribute) !=
               answers.attributes.end();
  // Sixel pixels cannot be scaled by the terminal: without the cell size the
  // picture could not be made to cover its cells.
  if (sixel && answers.cellWidth > 0 && answers.cellHeight > 0) return Graphics::Sixel;
  return Graphics::Halves;
}

// ============================================================================
// Replies
// ============================================================================

namespace {

ParsedReply complete(std::size_t consumed, TerminalReply reply) {
  ParsedReply parsed;
  parsed.status = ParsedReply::Status::Complete;
  parsed.consumed = consumed;
  parsed.reply = std::move(reply);
  return parsed;
}

ParsedReply unended(std::size_t consumed) {
  ParsedReply parsed;
  parsed.status = ParsedReply::Status::Unended;
  parsed.consumed = consumed;
  return parsed;
}

ParsedReply incompleteOrNot(bool noMoreComing) {
  ParsedReply parsed;
  if (!noMoreComing) parsed.status = ParsedReply::Status::Incomplete;
  return parsed;
}

// The numbers of "n;n;n", each at most 99999; nothing when other bytes are
// among them.
std::optional<std::vector<int>> numbersOf(std::string_view text) {
  std::vector<int> numbers;
  int number = 0;
  for (char c : text) {
    if (c == ';') {
      numbers.push_back(number);
      number = 0;
    } else if (c >= '0' && c <= '9') {
      number = std::min(number * 10 + (c - '0'), 99999);
    } else {
      return std::nullopt;
    }
  }
  numbers.push_back(number);
  return numbers;
}

// ESC _ , ESC P or ESC ] up to ESC \ or BEL.
ParsedReply parseControlString(std::string_view bytes, bool noMoreComing) {
  for (std::size_t i = 2; i < bytes.size() && i <= kLongestReply; ++i) {
    char c = bytes[i];
    if (c != '\x07' && c != '\x1b') continue;
    std::size_t consumed = i + 1;
    if (c == '\x1b') {
      if (i + 1 == bytes.size()) {
        return noMoreComing ? unended(bytes.size()) : incompleteOrNot(false);
      }
      // An ESC that starts anything but the terminator breaks the string
      // off: these bytes were keys after all.
      if (bytes[i + 1] != '\\') return ParsedReply{};
      consumed = i + 2;
    }
    std::string_view content = bytes.substr(2, i - 2);
    TerminalReply reply;
    if (bytes[1] == '_' && !content.empty() && content[0] == 'G') {
      reply.kind = TerminalReply::Kind::KittyGraphics;
      std::size_t semicolon = content.find(';');
      reply.ok = semicolon != std::string_view::npos && content.substr(semicolon + 1) == "OK";
    }
    return complete(consumed, std::move(reply));
  }
  if (bytes.size() > kLongestReply) return unended(kLongestReply + 1);
  // The introducer alone may be Alt+_, Alt+P or Alt+].
  if (bytes.size() == 2) return incompleteOrNot(noMoreComing);
  return noMoreComing ? unended(bytes.size()) : incompleteOrNot(false);
}

ParsedReply parseCsiReply(std::string_view bytes, bool noMoreComing) {
  // Private reports (CSI ? and CSI >) are no keys: they wait for their end
  // as control strings do.
  const bool report = bytes.size() >= 3 && (bytes[2] == '?' || bytes[2] == '>');
  std::size_t i = 2;
  while (i < bytes.size()) {
    if (report && i > kLongestReply) return unended(kLongestReply + 1);
    // A numbered report as long as this is none: the key parser drops it,
    // however its bytes come.
    if (!report && i > kLongestKeySequence) return ParsedReply{};
    auto b = static_cast<unsigned char>(bytes[i]);
    if (b >= 0x40 && b <= 0x7E) break;
    if (b < 0x20 || b > 0x3F) return ParsedReply{};
    ++i;
  }
  if (i == bytes.size()) {
    // Any other unfinished CSI may still be a key; the key parser waits for it.
    if (!report) return ParsedReply{};
    return noMoreComing ? unended(bytes.size()) : incompleteOrNot(false);
  }
  char final = bytes[i];
  std::string_view params = bytes.substr(2, i - 2);
  std::size_t consumed = i + 1;
  TerminalReply reply;
  if (!params.empty() && (params[0] == '?' || params[0] == '>')) {
    // Private reports; no key has them.
    if (params[0] == '?' && final == 'c') {
      reply.kind = TerminalReply::Kind::DeviceAttributes;
      std::optional<std::vector<int>> numbers = numbersOf(params.substr(1));
      if (numbers) reply.attributes = *numbers;
    }
    return complete(consumed, std::move(reply));
  }
  if (final == 't') {
    std::optional<std::vector<int>> numbers = numbersOf(params);
    if (!numbers || numbers->size() != 3) return ParsedReply{};
    int what = (*numbers)[0];
    if (what != 4 && what != 6 && what != 8) return ParsedReply{};
    if (what == 6) {
      reply.kind = TerminalReply::Kind::CellSize;
      reply.cellHeight = (*numbers)[1];
      reply.cellWidth = (*numbers)[2];
    }
    return complete(consumed, std::move(reply));
  }
  return ParsedReply{};
}

}  // namespace

ParsedReply parseReply(std::string_view bytes, bool noMoreComing) {
  if (bytes.size() < 2 || bytes[0] != '\x1b') return ParsedReply{};
  switch (bytes[1]) {
    case '_':
    case 'P':
    case ']':
      return parseControlString(bytes, noMoreComing);
    case '[':
      return parseCsiReply(bytes, noMoreComing);
    default:
      return ParsedReply{};
  }
}

void noteReply(const TerminalReply& reply, TerminalAnswers& answers) {
  switch (reply.kind) {
    case TerminalReply::Kind::KittyGraphics:
      if (reply.ok) answers.kittyGraphics = true;
      break;
    case TerminalReply::Kind::DeviceAttributes:
      answers.attributesAnswered = true;
      answers.attributes = reply.attributes;
      break;
    case TerminalReply::Kind::CellSize:
      // A terminal that does not know its pixels answers with zeros; a size
      // no terminal has is no answer either.
      if (isCellSize(reply.cellWidth, reply.cellHeight)) {
        answers.cellWidth = reply.cellWidth;
        answers.cellHeight = reply.cellHeight;
      }
      break;
    case TerminalReply::Kind::Other:
      break;
  }
}

// ============================================================================
// The title
// ============================================================================

bool isLinuxConsole(const char* term) {
  if (term == nullptr) return false;
  std::string_view name = term;
  return name == "linux" || name.starts_with("linux-");
}

bool hasTitle(const char* term) {
  if (term == nullptr || *term == '\0') return false;
  return std::string_view(term) != "dumb" && !isLinuxConsole(term);
}

std::string titleSequence(bool muted) {
  std::string sequence = "\x1b]2;";
  sequence += titleFor(muted);
  sequence += "\x1b\\";
  return sequence;
}

}  // namespace devices::terminal
