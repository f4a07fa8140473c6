// Where SDL2 is linked into the program (the Windows build), it is always
// there.
#include "devices/shared/sdl_library.h"

namespace devices::sdl {

const std::string& load() {
  static const std::string none;
  return none;
}

bool loaded() { return true; }

}  // namespace devices::sdl
