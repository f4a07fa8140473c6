// The 8 x 14 glyphs of the code page: 14 bytes per character, one byte per
// pixel row, the leftmost pixel in the highest bit.
#pragma once

#include <array>
#include <cstdint>

namespace console {

extern const std::array<std::array<std::uint8_t, 14>, 256> kFont8x14;

}  // namespace console
