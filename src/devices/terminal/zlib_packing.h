// Within the terminal's folder: the two zlib functions a picture needs and
// the packing with them, for either way of having zlib (loaded or linked).
#pragma once

#include <zlib.h>

#include <optional>
#include <string>
#include <string_view>

namespace devices::terminal {

struct ZlibFunctions {
  decltype(&::compressBound) bound = nullptr;
  decltype(&::compress2) compress = nullptr;
};

// `bytes` packed by `zlib` at its default level; nothing when it fails.
inline std::optional<std::string> packWith(const ZlibFunctions& zlib, std::string_view bytes) {
  std::string packed(zlib.bound(static_cast<uLong>(bytes.size())), '\0');
  uLongf packedSize = static_cast<uLongf>(packed.size());
  if (zlib.compress(reinterpret_cast<Bytef*>(packed.data()), &packedSize,
                    reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uLong>(bytes.size()),
                    Z_DEFAULT_COMPRESSION) != Z_OK) {
    return std::nullopt;
  }
  packed.resize(packedSize);
  return packed;
}

}  // namespace devices::terminal
