// SDL2 loaded by its file name when first wanted, and SDL's functions
// defined here as calls through the table that loading fills (the rows are
// sdl_functions.h's).
#include "devices/shared/sdl_library.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <dlfcn.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "devices/shared/sdl_functions.h"

namespace devices::sdl {
namespace {

// A pointer for each of SDL's functions, of the type of its declaration.
struct Functions {
// NOLINTNEXTLINE(bugprone-macro-parentheses): a declaration, not an expression
#define BRINTLE_SDL_POINTER(result, name, parameters, arguments) decltype(&::name) name = nullptr;
  BRINTLE_SDL_FUNCTIONS(BRINTLE_SDL_POINTER)
#undef BRINTLE_SDL_POINTER
};

struct Library {
  std::string problem;  // empty: every function found
  Functions functions;
};

// The flag loaded() reads: set once every function is found.
std::atomic<bool>& loadedFlag() {
  static std::atomic<bool> flag{false};
  return flag;
}

// Opens the library and looks up every row of the table. The library stays
// loaded to the end of the run: SDL keeps threads and handlers of its own.
Library openLibrary() {
  Library library;
  void* handle = dlopen(kLibraryName, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = dlerror();
    library.problem = why != nullptr ? why : std::string(kLibraryName) + " cannot be loaded";
    return library;
  }
  // A function the library lacks: an older SDL2 than the program needs.
  const auto find = [&](const char* name) {
    void* found = dlsym(handle, name);
    if (found == nullptr && library.problem.empty()) {
      library.problem = std::string(kLibraryName) + " is older than SDL2 " + kOldestVersion +
                        ": it has no " + name;
    }
    return found;
  };
#define BRINTLE_SDL_LOOKUP(result, name, parameters, arguments) \
  library.functions.name = reinterpret_cast<decltype(&::name)>(find(#name));
  BRINTLE_SDL_FUNCTIONS(BRINTLE_SDL_LOOKUP)
#undef BRINTLE_SDL_LOOKUP
  if (!library.problem.empty()) {
    dlclose(handle);
    library.functions = Functions{};
    return library;
  }
  loadedFlag().store(true, std::memory_order_release);
  return library;
}

const Library& library() {
  static const Library opened = openLibrary();
  return opened;
}

// The table for the definitions below. A call before load() succeeded is
// the program's own fault; it ends the run with a line that says so rather
// than through a null pointer.
const Functions& functions() {
  const Library& loadedLibrary = library();
  if (!loadedLibrary.problem.empty()) {
    std::fprintf(stderr, "brintle: SDL2 was called without being loaded: %s\n",
                 loadedLibrary.problem.c_str());
    std::abort();
  }
  return loadedLibrary.functions;
}

}  // namespace

const std::string& load() { return library().problem; }

bool loaded() { return loadedFlag().load(std::memory_order_acquire); }

}  // namespace devices::sdl

extern "C" {
#define BRINTLE_SDL_DEFINITION(result, name, parameters, arguments) \
  result SDLCALL name parameters { return devices::sdl::functions().name arguments; }
BRINTLE_SDL_FUNCTIONS(BRINTLE_SDL_DEFINITION)
#undef BRINTLE_SDL_DEFINITION
}
