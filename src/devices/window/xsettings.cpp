#include "devices/window/xsettings.h"

#include <cstddef>

namespace devices::window {
namespace {

// The property's layout: a byte order (0 least significant byte first, 1
// most), three unused bytes, a serial and the count of settings; then each
// setting: its type, an unused byte, the name's length (16 bits), the name
// padded to four bytes, the serial of its last change, and its value: an
// integer (32 bits), a string (its length, 32 bits, and its bytes padded to
// four) or a colour (four 16-bit channels).
constexpr std::size_t kHeaderBytes = 12;
enum SettingType : std::uint8_t { kInteger = 0, kString = 1, kColour = 2 };
constexpr std::size_t kColourBytes = 8;

// Reads the property front to back; every read checks that its bytes are
// there.
class Reader {
 public:
  Reader(std::span<const std::uint8_t> bytes, bool mostFirst)
      : bytes_(bytes), mostFirst_(mostFirst) {}

  bool has(std::size_t n) const { return n <= bytes_.size() - at_; }
  bool skip(std::size_t n) {
    if (!has(n)) return false;
    at_ += n;
    return true;
  }
  std::optional<std::uint32_t> number(std::size_t n) {
    if (!has(n)) return std::nullopt;
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < n; ++i) {
      std::uint32_t byte = bytes_[at_ + (mostFirst_ ? i : n - 1 - i)];
      value = value << 8 | byte;
    }
    at_ += n;
    return value;
  }
  std::string_view text(std::size_t n) const {
    return {reinterpret_cast<const char*>(bytes_.data() + at_), n};
  }

 private:
  std::span<const std::uint8_t> bytes_;
  bool mostFirst_;
  std::size_t at_ = 0;
};

constexpr std::size_t padded(std::size_t n) { return (n + 3) / 4 * 4; }

}  // namespace

std::optional<std::int32_t> xsettingsInteger(std::span<const std::uint8_t> property,
                                             std::string_view name) {
  if (property.size() < kHeaderBytes || property[0] > 1) return std::nullopt;
  Reader in(property, property[0] == 1);
  in.skip(8);  // the byte order, unused bytes, the serial
  std::optional<std::uint32_t> count = in.number(4);
  for (std::uint32_t i = 0; count && i < *count; ++i) {
    std::optional<std::uint32_t> type = in.number(1);
    if (!type || !in.skip(1)) return std::nullopt;
    std::optional<std::uint32_t> length = in.number(2);
    if (!length || !in.has(padded(*length))) return std::nullopt;
    bool wanted = in.text(*length) == name;
    if (!in.skip(padded(*length)) || !in.skip(4)) return std::nullopt;  // the name, the serial
    switch (*type) {
      case kInteger: {
        std::optional<std::uint32_t> value = in.number(4);
        if (!value) return std::nullopt;
        if (wanted) return static_cast<std::int32_t>(*value);
        break;
      }
      case kString: {
        std::optional<std::uint32_t> bytes = in.number(4);
        if (!bytes || !in.skip(padded(*bytes))) return std::nullopt;
        if (wanted) return std::nullopt;
        break;
      }
      case kColour:
        if (!in.skip(kColourBytes) || wanted) return std::nullopt;
        break;
      default:
        return std::nullopt;  // a type with a length this reader does not know
    }
  }
  return std::nullopt;
}

}  // namespace devices::window
