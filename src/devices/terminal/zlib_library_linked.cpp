// Where zlib is linked into the program (the Windows build).
#include "devices/terminal/zlib_library.h"
#include "devices/terminal/zlib_packing.h"

namespace devices::terminal {

std::optional<std::string> zlibCompressed(std::string_view bytes) {
  return packWith({&::compressBound, &::compress2}, bytes);
}

}  // namespace devices::terminal
