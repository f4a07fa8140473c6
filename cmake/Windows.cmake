# The Windows edition (cross-built with cmake/WindowsToolchain.cmake; `make
# windows`): SDL2 and zlib from BRINTLE_WINDOWS_PREFIX, where
# tools/build-sdl2-windows.sh builds them from Debian's source packages, a
# program that needs only the system's DLLs, and the zip for users.
set(BRINTLE_WINDOWS_PREFIX "${CMAKE_BINARY_DIR}/sdl2" CACHE PATH
    "Where SDL2 and zlib for Windows are installed")

# SDL's static link line as its pkg-config file gives it (its sdl2-config
# gives a wrong one on Debian), and only from the cross prefix.
find_package(PkgConfig REQUIRED)
set(ENV{PKG_CONFIG_LIBDIR} "${BRINTLE_WINDOWS_PREFIX}/lib/pkgconfig")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
pkg_check_modules(SDL2_WINDOWS REQUIRED sdl2)
# Without SDL's main() (the program's own main is its entry, so SDL's
# -Dmain=SDL_main goes too) and without -mwindows: the program is a console
# program, so that plain mode and the memory commands read and print where
# they were started; the window opens all the same.
set(sdl_flags ${SDL2_WINDOWS_STATIC_LDFLAGS})
list(REMOVE_ITEM sdl_flags -lSDL2main -mwindows)
# The prefix's library folder as a link directory, which CMake quotes: as a
# -L flag it would be split where the build's path holds a blank.
list(FILTER sdl_flags EXCLUDE REGEX "^-L")
set(sdl_cflags ${SDL2_WINDOWS_STATIC_CFLAGS_OTHER})
list(REMOVE_ITEM sdl_cflags -Dmain=SDL_main)
add_library(SDL2::SDL2 INTERFACE IMPORTED)
target_include_directories(SDL2::SDL2 INTERFACE ${SDL2_WINDOWS_STATIC_INCLUDE_DIRS})
target_compile_options(SDL2::SDL2 INTERFACE ${sdl_cflags})
target_compile_definitions(SDL2::SDL2 INTERFACE SDL_MAIN_HANDLED)
# With the libraries, after the objects that use them (link options would
# stand before them).
target_link_libraries(SDL2::SDL2 INTERFACE ${sdl_flags})
target_link_directories(SDL2::SDL2 INTERFACE ${SDL2_WINDOWS_STATIC_LIBRARY_DIRS})
set(ZLIB_USE_STATIC_LIBS ON)
find_package(ZLIB REQUIRED)

# Everything linked in, so that the program runs from its unpacked folder
# with nothing installed: the C and C++ runtimes and the thread library too.
add_link_options(-static -static-libgcc -static-libstdc++)
# GCC 12 warns of overlapping copies inside std::string's operator+ that
# cannot happen (its bug 105329), at the optimisation of a release.
add_compile_options(-Wno-restrict)
# Unicode entry points and no min/max macros from <windows.h>.
add_compile_definitions(UNICODE _UNICODE NOMINMAX WIN32_LEAN_AND_MEAN _WIN32_WINNT=0x0A00)

# The program, with its icon and manifest, stripped in a release.
function(brintle_windows_program target)
  set(resources ${CMAKE_SOURCE_DIR}/data/windows/brintle.rc)
  target_sources(${target} PRIVATE ${resources})
  # The files the resources name, which the resource compiler's dependency
  # scan does not see.
  set_source_files_properties(${resources} PROPERTIES OBJECT_DEPENDS
    "${CMAKE_SOURCE_DIR}/data/windows/brintle.ico;${CMAKE_SOURCE_DIR}/data/windows/brintle.manifest")
  set_target_properties(${target} PROPERTIES LINK_FLAGS_RELEASE -s)

  # brintle-VERSION-windows-x86_64.zip: the program, the README for Windows
  # users, the licences and the font's notice, in a folder of that name.
  set(name brintle-${PROJECT_VERSION}-windows-x86_64)
  set(stage ${CMAKE_BINARY_DIR}/zip/${name})
  set(zip ${CMAKE_BINARY_DIR}/${name}.zip)
  add_custom_command(OUTPUT ${zip}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${CMAKE_BINARY_DIR}/zip ${zip}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${stage}
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:${target}> ${stage}/brintle.exe
    COMMAND ${CMAKE_COMMAND} -DINPUT=${CMAKE_SOURCE_DIR}/data/windows/README.txt
            -DOUTPUT=${stage}/README.txt -DVERSION=${PROJECT_VERSION}
            -P ${CMAKE_SOURCE_DIR}/cmake/WindowsText.cmake
    COMMAND ${CMAKE_COMMAND} -DINPUT=${CMAKE_SOURCE_DIR}/data/debian/copyright
            -DOUTPUT=${stage}/LICENSE.txt -P ${CMAKE_SOURCE_DIR}/cmake/WindowsText.cmake
    COMMAND ${CMAKE_COMMAND} -DINPUT=${CMAKE_SOURCE_DIR}/third_party/console-setup-fonts-NOTICE
            -DOUTPUT=${stage}/FONT-NOTICE.txt -P ${CMAKE_SOURCE_DIR}/cmake/WindowsText.cmake
    COMMAND ${CMAKE_COMMAND} -DINPUT=${BRINTLE_WINDOWS_PREFIX}/THIRD-PARTY.txt
            -DOUTPUT=${stage}/THIRD-PARTY.txt -P ${CMAKE_SOURCE_DIR}/cmake/WindowsText.cmake
    COMMAND ${CMAKE_COMMAND} -E chdir ${CMAKE_BINARY_DIR}/zip zip -q -X -r ${zip} ${name}
    DEPENDS ${target} ${CMAKE_SOURCE_DIR}/data/windows/README.txt
            ${CMAKE_SOURCE_DIR}/data/debian/copyright
            ${CMAKE_SOURCE_DIR}/third_party/console-setup-fonts-NOTICE
            ${CMAKE_SOURCE_DIR}/cmake/WindowsText.cmake
    VERBATIM)
  add_custom_target(windows_zip ALL DEPENDS ${zip})
endfunction()
