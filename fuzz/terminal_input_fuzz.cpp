// Fuzzes the terminal's input splitter: any bytes, read in any pieces, with
// the replies to the device's queries among them.
//
// The input: a first byte of flags (bit 0: the start's queries are
// outstanding; bits 1..3: which complete reply is put in), a second that
// seeds the sizes of the reads, a third that says where the reply goes; the
// rest is what the terminal sends.
//
// Invariants:
// - the pieces are the same whether the bytes come in one read or in many,
//   a millisecond apart;
// - a complete reply that comes where nothing waits is one reply and no
//   keys, however slowly it comes (in two reads a tenth of a second apart,
//   for the replies whose wait does not hang on a query);
// - the bytes held stay within their bound after every read.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "devices/terminal/input_splitter.h"
#include "fuzz_check.h"

namespace {

namespace term = devices::terminal;
using fuzz_support::require;
using fuzz_support::requireOr;

// Complete replies as terminals send them:
//   bytes                                      kind                 slow: may come slowly
const struct {
  std::string_view bytes;
  term::TerminalReply::Kind kind;
  bool slow;
} kReplies[] = {
    {"\x1b[?62;4c", term::TerminalReply::Kind::DeviceAttributes, true},
    {"\x1b[?63;1;2;4;6;9;15;16;22;28c", term::TerminalReply::Kind::DeviceAttributes, true},
    {"\x1b[6;20;10t", term::TerminalReply::Kind::CellSize, false},
    {"\x1b_Gi=31;OK\x1b\\", term::TerminalReply::Kind::KittyGraphics, true},
    {"\x1b_Gi=31;ENOENT:no such file\x1b\\", term::TerminalReply::Kind::KittyGraphics, true},
    {"\x1b]11;rgb:0000/0000/0000\x07", term::TerminalReply::Kind::Other, true},
    {"\x1bP1$r0m\x1b\\", term::TerminalReply::Kind::Other, true},
    {"\x1b[>41;379;0c", term::TerminalReply::Kind::Other, true},
};

// The most the splitter may hold after a read: an unfinished reply, the
// paste's text and its end mark's front.
constexpr std::size_t kMostHeld = term::kLongestReply + 1 + term::kMostPastedBytes + 8;

// Appends the piece to `out` in a few bytes: its kind, then what it holds.
void describe(const term::InputPiece& piece, std::string& out) {
  out += static_cast<char>('0' + static_cast<int>(piece.kind));
  switch (piece.kind) {
    case term::InputPiece::Kind::Key:
      out += static_cast<char>(piece.event.kind);
      out += static_cast<char>(piece.event.ch);
      out += static_cast<char>(piece.event.code);
      out += static_cast<char>(piece.event.exitStatus);
      break;
    case term::InputPiece::Kind::Reply:
      out += static_cast<char>(piece.reply.kind);
      break;
    case term::InputPiece::Kind::Paste:
      out += std::to_string(piece.pasted.size()) + ':' + piece.pasted;
      break;
    case term::InputPiece::Kind::ToggleMute:
    case term::InputPiece::Kind::Suspend:
      break;
  }
  out += '\n';
}

std::string drain(term::InputSplitter& splitter, double now) {
  std::string pieces;
  while (std::optional<term::InputPiece> piece = splitter.next(now)) describe(*piece, pieces);
  require(splitter.heldBytes() <= kMostHeld, "the bytes held stay within their bound");
  return pieces;
}

// After the last read: long enough for every wait to be over.
constexpr double kLater = 100.0;

std::string inOneRead(std::string_view bytes, bool queried) {
  term::InputSplitter splitter;
  if (queried) splitter.queriesSent(1.0);
  splitter.add(bytes, 1.0);
  return drain(splitter, 1.0) + drain(splitter, kLater);
}

std::string inManyReads(std::string_view bytes, bool queried, std::uint8_t seed) {
  term::InputSplitter splitter;
  if (queried) splitter.queriesSent(1.0);
  std::string pieces;
  double now = 1.0;
  std::uint32_t state = seed * 2654435761u + 1;
  while (!bytes.empty()) {
    state = state * 1103515245u + 12345u;
    const std::size_t size = std::min<std::size_t>(bytes.size(), 1 + (state >> 16) % 24);
    splitter.add(bytes.substr(0, size), now);
    pieces += drain(splitter, now);
    bytes.remove_prefix(size);
    now += 0.001;
  }
  return pieces + drain(splitter, kLater);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const bool queried = (data[0] & 1) != 0;
  const auto& reply = kReplies[(data[0] >> 1) % std::size(kReplies)];
  const std::uint8_t seed = data[1];
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 3, size - 3);

  const std::string whole = inOneRead(bytes, queried);
  const std::string pieces = inManyReads(bytes, queried, seed);
  requireOr(whole == pieces, "the same pieces whatever the reads",
            [&] { return "in one read:\n" + whole + "in many:\n" + pieces; });

  // The reply after the bytes before it, once nothing waits for more.
  const std::string_view before = bytes.substr(0, bytes.size() * data[2] / 256);
  term::InputSplitter splitter;
  if (queried) splitter.queriesSent(1.0);
  splitter.add(before, 1.0);
  drain(splitter, 1.0);
  if (splitter.holding()) return 0;
  const std::size_t half = reply.bytes.size() / 2;
  splitter.add(reply.bytes.substr(0, half), 1.001);
  std::string got = drain(splitter, 1.001);
  const double gap = reply.slow ? 0.1 : 0.001;
  splitter.add(reply.bytes.substr(half), 1.001 + gap);
  got += drain(splitter, 1.001 + gap);
  term::InputPiece want;
  want.kind = term::InputPiece::Kind::Reply;
  want.reply.kind = reply.kind;
  std::string wanted;
  describe(want, wanted);
  requireOr(got == wanted, "a complete reply is one reply, never keys",
            [&] { return "the reply " + std::string(reply.bytes) + " gave:\n" + got; });
  return 0;
}
