// Where zlib is linked into the program (the Windows build).
#include <zlib.h>

#include "devices/terminal/zlib_library.h"

namespace devices::terminal {

std::optional<std::string> zlibCompressed(std::string_view bytes) {
  std::string packed(compressBound(static_cast<uLong>(bytes.size())), '\0');
  uLongf packedSize = static_cast<uLongf>(packed.size());
  if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize,
                reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uLong>(bytes.size()),
                Z_DEFAULT_COMPRESSION) != Z_OK) {
    return std::nullopt;
  }
  packed.resize(packedSize);
  return packed;
}

}  // namespace devices::terminal
