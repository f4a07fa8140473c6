// The SDL2 library, loaded when a window or a sound device is first wanted,
// never at start: a memory command, plain mode and the terminal (until its
// first tone) run without binding SDL2 and the window system's libraries it
// brings in, which would cost every run the time and memory of loading them.
//
// The program calls SDL's functions as SDL's headers declare them. On the
// desktop they are defined by this folder (sdl_library.cpp), each passing
// its call on to the library loaded by load(); the Windows build links SDL2
// statically, and there load() always succeeds (sdl_library_linked.cpp).
#pragma once

#include <string>

namespace devices::sdl {

// The library's file, by the name its package gives it, and the oldest
// version with every function the program calls (the package's dependency
// names the same version).
inline constexpr const char* kLibraryName = "libSDL2-2.0.so.0";
inline constexpr const char* kOldestVersion = "2.26.0";

// Loads the library and finds every function the program calls in it, the
// first time it is called (from any thread; later calls return the first
// answer). Empty when SDL's functions can be called; otherwise why not, in
// a few words for a line of its own (the library's file is missing, or is
// older than kOldestVersion). Nothing of SDL may be called before it has
// returned empty.
const std::string& load();

// Whether load() has succeeded already; never loads.
bool loaded();

}  // namespace devices::sdl
