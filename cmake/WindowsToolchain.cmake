# Cross-building the Windows edition with Debian's mingw-w64 (the posix
# thread model, which std::thread and std::jthread need). `make windows`
# configures build-windows/ with this file; the libraries it links come from
# Debian's source packages, built into BRINTLE_WINDOWS_PREFIX by
# tools/build-sdl2-windows.sh.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(BRINTLE_WINDOWS_HOST x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${BRINTLE_WINDOWS_HOST}-gcc-posix)
set(CMAKE_CXX_COMPILER ${BRINTLE_WINDOWS_HOST}-g++-posix)
set(CMAKE_RC_COMPILER ${BRINTLE_WINDOWS_HOST}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${BRINTLE_WINDOWS_HOST} ${BRINTLE_WINDOWS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The tests' programs run under wine.
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
