// zlib, for the pictures the kitty graphics protocol takes compressed:
// loaded by its file name when the first such picture is packed, never at
// start, so that the memory commands, plain mode and the other ways of
// drawing do not bind it. The Windows build links it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace devices::terminal {

// The library's file, by the name its package gives it.
inline constexpr const char* kZlibName = "libz.so.1";

// `bytes` as zlib's compress2 makes them at its default level; nothing when
// zlib cannot be loaded or fails (the caller then sends them as they are).
std::optional<std::string> zlibCompressed(std::string_view bytes);

}  // namespace devices::terminal
