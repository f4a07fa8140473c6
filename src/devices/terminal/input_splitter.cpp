#include "devices/terminal/input_splitter.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "devices/terminal/keys.h"

namespace devices::terminal {

namespace {

InputPiece pieceOf(InputPiece::Kind kind) {
  InputPiece piece;
  piece.kind = kind;
  return piece;
}

}  // namespace

void InputSplitter::add(std::string_view bytes, double now) {
  if (bytes.empty()) return;
  bytes_.erase(0, at_);
  at_ = 0;
  bytes_.append(bytes);
  lastByte_ = now;
}

double InputSplitter::deadline() const {
  if (!holding() || pasting_) return std::numeric_limits<double>::infinity();
  return lastByte_ + kEscapeWait;
}

std::optional<InputPiece> InputSplitter::nextOfPaste() {
  // Everything up to the end mark is text, control bytes included: a pasted
  // Ctrl+C or escape sequence is no key.
  std::string_view bytes = rest();
  std::size_t end = bytes.find(kPasteEnd);
  std::size_t upTo = end;
  if (end == std::string_view::npos) {
    // The end mark may have begun to arrive: keep what could be it.
    upTo = bytes.size() - std::min(bytes.size(), kPasteEnd.size() - 1);
  }
  std::size_t room = kMostPastedBytes - std::min(kMostPastedBytes, pasted_.size());
  pasted_.append(bytes.substr(0, std::min(upTo, room)));
  if (end == std::string_view::npos) {
    at_ += upTo;
    return std::nullopt;
  }
  at_ += end + kPasteEnd.size();
  pasting_ = false;
  InputPiece piece = pieceOf(InputPiece::Kind::Paste);
  piece.pasted = std::exchange(pasted_, std::string());
  return piece;
}

std::optional<InputPiece> InputSplitter::next(double now) {
  const bool noMoreComing = now >= lastByte_ + kEscapeWait;  // as deadline() says
  while (holding()) {
    if (pasting_) {
      std::optional<InputPiece> paste = nextOfPaste();
      if (!paste) return std::nullopt;
      return paste;
    }
    // Replies to the queries may come at any time, late ones included: they
    // are taken here and never become keys.
    ParsedReply reply = parseReply(rest(), noMoreComing);
    if (reply.status == ParsedReply::Status::Incomplete) return std::nullopt;
    if (reply.status == ParsedReply::Status::Complete) {
      at_ += reply.consumed;
      InputPiece piece = pieceOf(InputPiece::Kind::Reply);
      piece.reply = std::move(reply.reply);
      return piece;
    }
    ParsedInput parsed = parseInput(rest(), noMoreComing);
    if (parsed.consumed == 0) return std::nullopt;
    at_ += parsed.consumed;
    if (parsed.pasteStarts) pasting_ = true;
    if (parsed.toggleMute) return pieceOf(InputPiece::Kind::ToggleMute);
    if (parsed.suspend) return pieceOf(InputPiece::Kind::Suspend);
    if (parsed.event) {
      InputPiece piece = pieceOf(InputPiece::Kind::Key);
      piece.event = *parsed.event;
      return piece;
    }
  }
  return std::nullopt;
}

}  // namespace devices::terminal
