#include "devices/terminal/input_splitter.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "console/keys.h"
#include "devices/terminal/keys.h"

namespace devices::terminal {

namespace {

constexpr char kEsc = '\x1b';
constexpr char kCtrlC = '\x03';

InputPiece pieceOf(InputPiece::Kind kind) {
  InputPiece piece;
  piece.kind = kind;
  return piece;
}

InputPiece keyPiece(const console::InputEvent& event) {
  InputPiece piece = pieceOf(InputPiece::Kind::Key);
  piece.event = event;
  return piece;
}

// How many bytes at the end of `bytes` could be the front of a paste's end
// mark: those wait for the rest of it.
std::size_t endMarkBegun(std::string_view bytes) {
  for (std::size_t n = std::min(bytes.size(), kPasteEnd.size() - 1); n > 0; --n) {
    if (bytes.substr(bytes.size() - n) == kPasteEnd.substr(0, n)) return n;
  }
  return 0;
}

}  // namespace

bool InputSplitter::repliesExpected(double now) const {
  return now < queriedAt_ + kRepliesExpectedFor;
}

double InputSplitter::waitOf(std::string_view bytes, double now) const {
  // While the terminal has yet to answer, what may be the front of its
  // answer (ESC, or ESC and one more byte) waits as a begun reply does.
  if (bytes.size() <= 2 && bytes[0] == kEsc && repliesExpected(now)) return kReplyWait;
  if (bytes.size() >= 3 && bytes[0] == kEsc) {
    const char second = bytes[1];
    const char third = bytes[2];
    if (second == '_' || second == 'P' || second == ']') return kReplyWait;
    if (second == '[' && (third == '?' || third == '>')) return kReplyWait;
    if (second == '[' && third >= '0' && third <= '9' && repliesExpected(now)) return kReplyWait;
  }
  return kEscapeWait;
}

double InputSplitter::deadline() const {
  if (!ready_.empty()) return -std::numeric_limits<double>::infinity();
  return waitEnds();
}

double InputSplitter::waitEnds() const {
  switch (mode_) {
    case Mode::Keys:
      if (at_ >= bytes_.size()) return std::numeric_limits<double>::infinity();
      return lastByte_ + waitOf(rest(), lastByte_);
    case Mode::Paste:
    case Mode::PasteOverflow:
      return lastByte_ + kPasteWait;
    case Mode::DroppingString:
    case Mode::DroppingCsi:
      return lastByte_ + kReplyWait;
  }
  return std::numeric_limits<double>::infinity();
}

void InputSplitter::add(std::string_view bytes, double now) {
  if (bytes.empty()) return;
  // What waited in vain for these bytes is taken as it was when its wait
  // ran out, before they count.
  for (;;) {
    const double until = waitEnds();
    if (!std::isfinite(until) || now < until) break;
    while (std::optional<InputPiece> piece = take(until)) ready_.push_back(std::move(*piece));
    if (waitEnds() <= until) break;  // nothing more waits for a later time
  }
  // What was already whole when the last bytes came is taken now, so that
  // a paste begun there is known to be open when these come.
  while (std::optional<InputPiece> piece = take(lastByte_)) ready_.push_back(std::move(*piece));
  bytes_.erase(0, at_);
  if (typedInterrupt_) *typedInterrupt_ -= at_;
  at_ = 0;
  if (mode_ == Mode::Paste && !typedInterrupt_ && bytes[0] == kCtrlC &&
      now >= lastByte_ + kEscapeWait) {
    typedInterrupt_ = bytes_.size();
  }
  bytes_.append(bytes);
  if (now >= lastByte_ + kEscapeWait) afterReturn_ = false;  // an LF long after is a key
  lastByte_ = now;
}

std::optional<InputPiece> InputSplitter::next(double now) {
  if (!ready_.empty()) {
    InputPiece piece = std::move(ready_.front());
    ready_.pop_front();
    return piece;
  }
  return take(now);
}

std::optional<InputPiece> InputSplitter::take(double now) {
  for (;;) {
    const Mode before = mode_;
    std::optional<InputPiece> piece;
    switch (mode_) {
      case Mode::Keys:
        piece = takeKeys(now);
        break;
      case Mode::Paste:
        piece = takePaste(now);
        break;
      case Mode::PasteOverflow:
      case Mode::DroppingString:
      case Mode::DroppingCsi:
        piece = takeDropped(now);
        break;
    }
    if (piece) return piece;
    if (mode_ == before) return std::nullopt;  // waiting for more
  }
}

std::optional<InputPiece> InputSplitter::takeKeys(double now) {
  while (at_ < bytes_.size()) {
    const std::string_view bytes = rest();
    if (afterReturn_) {
      // A CR LF cut between two reads is one line end, as it is in one.
      afterReturn_ = false;
      if (bytes[0] == '\n') {
        ++at_;
        continue;
      }
    }
    const double wait = waitOf(bytes, lastByte_);
    const bool noMoreComing = now >= lastByte_ + wait;
    // Replies to the queries may come at any time, late ones included: they
    // are taken here and never become keys.
    ParsedReply reply = parseReply(bytes, noMoreComing);
    switch (reply.status) {
      case ParsedReply::Status::Incomplete:
        return std::nullopt;
      case ParsedReply::Status::Complete: {
        at_ += reply.consumed;
        // The device attributes come last: with them every answer is in.
        if (reply.reply.kind == TerminalReply::Kind::DeviceAttributes) queriedAt_ = -1.0e300;
        InputPiece piece = pieceOf(InputPiece::Kind::Reply);
        piece.reply = std::move(reply.reply);
        return piece;
      }
      case ParsedReply::Status::Unended:
        // No reply, and never keys: what is left of it goes too, up to its
        // end or until no more comes.
        at_ += reply.consumed;
        mode_ = bytes[1] == '[' ? Mode::DroppingCsi : Mode::DroppingString;
        return std::nullopt;
      case ParsedReply::Status::NotAReply:
        break;
    }
    if (wait == kReplyWait && noMoreComing && bytes.size() >= 3 &&
        parseInput(bytes, false).consumed == 0) {
      // A CSI reply begun whose end never came: no key is like it. (An ESC
      // alone, or with one byte, is the keys it is.)
      at_ = bytes_.size();
      return std::nullopt;
    }
    ParsedInput parsed = parseInput(bytes, noMoreComing);
    if (parsed.consumed == 0) return std::nullopt;
    at_ += parsed.consumed;
    if (parsed.runaway) {
      mode_ = Mode::DroppingCsi;
      return std::nullopt;
    }
    if (parsed.pasteStarts) {
      mode_ = Mode::Paste;
      pasted_.clear();
      return std::nullopt;
    }
    if (parsed.toggleMute) return pieceOf(InputPiece::Kind::ToggleMute);
    if (parsed.suspend) return pieceOf(InputPiece::Kind::Suspend);
    if (parsed.event) {
      afterReturn_ = bytes[0] == '\r' && parsed.consumed == 1 && at_ == bytes_.size();
      return keyPiece(*parsed.event);
    }
  }
  return std::nullopt;
}

std::optional<InputPiece> InputSplitter::takePaste(double now) {
  // Everything up to the end mark is text, control bytes included: a pasted
  // Ctrl+C or escape sequence is no key. A Ctrl+C typed while a paste is
  // open (its end mark not yet come) ends the run all the same.
  if (typedInterrupt_) {
    at_ = *typedInterrupt_ + 1;
    typedInterrupt_.reset();
    pasted_.clear();
    mode_ = Mode::Keys;
    return keyPiece(console::InputEvent::quit(console::keys::kInterruptStatus));
  }
  const std::string_view bytes = rest();
  const std::size_t end = bytes.find(kPasteEnd);
  const std::size_t text = end != std::string_view::npos ? end : bytes.size() - endMarkBegun(bytes);
  const std::size_t room = kMostPastedBytes - std::min(kMostPastedBytes, pasted_.size());
  const std::size_t taken = std::min(text, room);
  pasted_.append(bytes.substr(0, taken));
  at_ += taken;
  auto paste = [this] {
    InputPiece piece = pieceOf(InputPiece::Kind::Paste);
    piece.pasted = std::exchange(pasted_, std::string());
    return piece;
  };
  if (end != std::string_view::npos && end <= room) {
    at_ += kPasteEnd.size();
    mode_ = Mode::Keys;
    return paste();
  }
  if (text > room) {
    // More than the key buffer holds: the paste ends here.
    mode_ = Mode::PasteOverflow;
    return paste();
  }
  if (now >= lastByte_ + kPasteWait) {
    // No end mark, and no more bytes: the paste ends as if it had come
    // (what began like one is no text).
    at_ = bytes_.size();
    mode_ = Mode::Keys;
    return paste();
  }
  return std::nullopt;
}

std::optional<InputPiece> InputSplitter::takeDropped(double now) {
  const std::string_view bytes = rest();
  std::size_t dropped = 0;  // bytes of the sequence that go
  bool ended = false;       // its end came
  switch (mode_) {
    case Mode::PasteOverflow: {
      const std::size_t end = bytes.find(kPasteEnd);
      const std::size_t text =
          end != std::string_view::npos ? end : bytes.size() - endMarkBegun(bytes);
      const std::size_t ctrlC = bytes.substr(0, text).find(kCtrlC);
      if (ctrlC != std::string_view::npos) {
        // Ctrl+C always ends the run.
        at_ += ctrlC + 1;
        mode_ = Mode::Keys;
        return keyPiece(console::InputEvent::quit(console::keys::kInterruptStatus));
      }
      ended = end != std::string_view::npos;
      dropped = ended ? end + kPasteEnd.size() : text;
      break;
    }
    case Mode::DroppingString:
      // Up to BEL or ESC \; an ESC that begins anything else breaks it off.
      for (; dropped < bytes.size(); ++dropped) {
        if (bytes[dropped] == '\x07') {
          ++dropped;
          ended = true;
          break;
        }
        if (bytes[dropped] != kEsc) continue;
        if (dropped + 1 == bytes.size()) break;  // the terminator's second byte may come
        ended = true;
        if (bytes[dropped + 1] == '\\') dropped += 2;
        break;
      }
      break;
    case Mode::DroppingCsi:
      // Parameter and intermediate bytes, then the final byte; any other
      // byte ends it and stays.
      for (; dropped < bytes.size(); ++dropped) {
        const auto b = static_cast<unsigned char>(bytes[dropped]);
        if (b >= 0x20 && b <= 0x3F) continue;
        if (b >= 0x40 && b <= 0x7E) ++dropped;
        ended = true;
        break;
      }
      break;
    case Mode::Keys:
    case Mode::Paste:
      break;
  }
  at_ += dropped;
  const double wait = mode_ == Mode::PasteOverflow ? kPasteWait : kReplyWait;
  if (!ended && now >= lastByte_ + wait) {
    at_ = bytes_.size();  // no more came
    ended = true;
  }
  if (ended) mode_ = Mode::Keys;
  return std::nullopt;
}

}  // namespace devices::terminal
