// zlib loaded when first wanted, its two functions looked up once.
#include "devices/terminal/zlib_library.h"

#include <dlfcn.h>

#include "devices/terminal/zlib_packing.h"

namespace devices::terminal {
namespace {

// Both functions, or neither. The library stays loaded to the end.
ZlibFunctions openZlib() {
  ZlibFunctions zlib;
  void* handle = dlopen(kZlibName, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) return zlib;
  zlib.bound = reinterpret_cast<decltype(&::compressBound)>(dlsym(handle, "compressBound"));
  zlib.compress = reinterpret_cast<decltype(&::compress2)>(dlsym(handle, "compress2"));
  if (zlib.bound == nullptr || zlib.compress == nullptr) {
    dlclose(handle);
    return {};
  }
  return zlib;
}

}  // namespace

std::optional<std::string> zlibCompressed(std::string_view bytes) {
  static const ZlibFunctions zlib = openZlib();
  if (zlib.compress == nullptr) return std::nullopt;
  return packWith(zlib, bytes);
}

}  // namespace devices::terminal
