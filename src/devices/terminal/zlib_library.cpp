// zlib loaded when first wanted, its two functions looked up once.
#include "devices/terminal/zlib_library.h"

#include <dlfcn.h>
#include <zlib.h>

namespace devices::terminal {
namespace {

struct Zlib {
  decltype(&::compressBound) bound = nullptr;
  decltype(&::compress2) compress = nullptr;
};

// Both functions, or neither. The library stays loaded to the end.
Zlib openZlib() {
  Zlib zlib;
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
  static const Zlib zlib = openZlib();
  if (zlib.compress == nullptr) return std::nullopt;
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
