/*
 * Reads a decimal seed, refusing one too large instead of letting it wrap.
 */
#include "chat/run_options.h"

#include <limits>

namespace chat {

std::optional<std::uint64_t> parseSeed(std::string_view text) {
  if (text.empty()) return std::nullopt;
  constexpr std::uint64_t kMost = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    auto digit = static_cast<std::uint64_t>(c - '0');
    // Tested before multiplying: after 1844674407370955161 a digit 5 still fits, a 6 does not.
    if (value > (kMost - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

}  // namespace chat
