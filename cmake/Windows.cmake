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

# Every date the Windows files carry (the programs' time stamps, the zip's
# and the installer's entries) is SOURCE_DATE_EPOCH: the caller's, or the
# time of data/debian/changelog's latest entry, so that the same source
# gives the same bytes.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(BRINTLE_SOURCE_DATE_EPOCH $ENV{SOURCE_DATE_EPOCH})
else()
  find_program(BRINTLE_DPKG_PARSECHANGELOG dpkg-parsechangelog REQUIRED)
  execute_process(COMMAND ${BRINTLE_DPKG_PARSECHANGELOG} -l ${CMAKE_SOURCE_DIR}/data/debian/changelog
                          -STimestamp
                  OUTPUT_VARIABLE BRINTLE_SOURCE_DATE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
               ${CMAKE_SOURCE_DIR}/data/debian/changelog)
endif()
if(NOT BRINTLE_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
  message(FATAL_ERROR "no time for the Windows files (SOURCE_DATE_EPOCH or the changelog's)")
endif()
set(BRINTLE_SOURCE_DATE_LAUNCHER "\"${CMAKE_COMMAND}\" -E env SOURCE_DATE_EPOCH=${BRINTLE_SOURCE_DATE_EPOCH}")

# The copyright line of the project's own files, from data/debian/copyright.
file(STRINGS ${CMAKE_SOURCE_DIR}/data/debian/copyright copyright_lines REGEX "^Copyright: ")
list(GET copyright_lines 0 copyright_line)
string(REGEX REPLACE "^Copyright: " "" BRINTLE_COPYRIGHT "${copyright_line}")

# The resources of `target`, installed as FILE_NAME and described as
# DESCRIPTION: its icon, its manifest and its version information, from
# data/windows/brintle.rc.in; and its time stamp from SOURCE_DATE_EPOCH.
function(brintle_windows_resources target file_name description)
  set(windows_data ${CMAKE_SOURCE_DIR}/data/windows)
  set(BRINTLE_VERSION_QUAD
      ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.0)
  set(BRINTLE_VERSION_COMMAS
      ${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},0)
  set(BRINTLE_ICON ${windows_data}/brintle.ico)
  set(BRINTLE_MANIFEST ${CMAKE_BINARY_DIR}/windows/brintle.manifest)
  set(BRINTLE_FILE_NAME ${file_name})
  get_filename_component(BRINTLE_INTERNAL_NAME ${file_name} NAME_WE)
  set(BRINTLE_DESCRIPTION "${description}")
  configure_file(${windows_data}/brintle.manifest.in ${BRINTLE_MANIFEST} @ONLY)
  set(rc ${CMAKE_BINARY_DIR}/windows/${file_name}.rc)
  configure_file(${windows_data}/brintle.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
  # The files the resources name, which the resource compiler's dependency
  # scan does not see.
  set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS "${BRINTLE_ICON};${BRINTLE_MANIFEST}")
  set_target_properties(${target} PROPERTIES LINK_FLAGS_RELEASE -s
    RULE_LAUNCH_COMPILE "${BRINTLE_SOURCE_DATE_LAUNCHER}"
    RULE_LAUNCH_LINK "${BRINTLE_SOURCE_DATE_LAUNCHER}")
endfunction()

# The program as brintle.exe, of the window subsystem, so that a double-click
# shows no console (data/windows/window_entry.cpp takes the console it is
# started from, if any); brintle.com, the console's way in to it
# (data/windows/console_launcher.cpp); and the zip and the installer for
# users.
function(brintle_windows_program target)
  set(windows_data ${CMAKE_SOURCE_DIR}/data/windows)
  target_sources(${target} PRIVATE ${windows_data}/window_entry.cpp)
  target_link_options(${target} PRIVATE -Wl,--subsystem,windows -Wl,-e,brintleWindowEntry)
  brintle_windows_resources(${target} brintle.exe "Brintle, a thought organizer")

  add_executable(brintle_console_launcher ${windows_data}/console_launcher.cpp)
  set_target_properties(brintle_console_launcher PROPERTIES OUTPUT_NAME brintle SUFFIX .com)
  # Small: no exceptions, nothing of the C++ library's own.
  target_compile_options(brintle_console_launcher PRIVATE -Os -fno-exceptions)
  brintle_windows_resources(brintle_console_launcher brintle.com
                            "Brintle from a command prompt")
  add_dependencies(${target} brintle_console_launcher)

  # brintle-VERSION-windows-x86_64.zip: the programs, the README for Windows
  # users, the licences and the font's notice, in a folder of that name;
  # every entry dated SOURCE_DATE_EPOCH (in UTC, as zip writes local times)
  # and in a fixed order, with fixed modes and no extra fields of the build
# machine's.
  set(name brintle-${PROJECT_VERSION}-windows-x86_64)
  set(stage ${CMAKE_BINARY_DIR}/zip/${name})
  set(zip ${CMAKE_BINARY_DIR}/${name}.zip)
  set(entries brintle.exe brintle.com README.txt LICENSE.txt FONT-NOTICE.txt THIRD-PARTY.txt)
  list(TRANSFORM entries PREPEND ${name}/ OUTPUT_VARIABLE zip_entries)
  list(TRANSFORM entries PREPEND ${stage}/ OUTPUT_VARIABLE stage_files)
  set(text ${CMAKE_SOURCE_DIR}/cmake/WindowsText.cmake)
  add_custom_command(OUTPUT ${zip}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${CMAKE_BINARY_DIR}/zip ${zip}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${stage}
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:${target}> ${stage}/brintle.exe
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:brintle_console_launcher> ${stage}/brintle.com
    COMMAND ${CMAKE_COMMAND} -DINPUT=${windows_data}/README.txt
            -DOUTPUT=${stage}/README.txt -DVERSION=${PROJECT_VERSION} -P ${text}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${CMAKE_SOURCE_DIR}/data/debian/copyright
            -DOUTPUT=${stage}/LICENSE.txt -P ${text}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${CMAKE_SOURCE_DIR}/third_party/console-setup-fonts-NOTICE
            -DOUTPUT=${stage}/FONT-NOTICE.txt -P ${text}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${BRINTLE_WINDOWS_PREFIX}/THIRD-PARTY.txt
            -DOUTPUT=${stage}/THIRD-PARTY.txt -P ${text}
    COMMAND chmod 0755 ${stage}
    COMMAND chmod 0644 ${stage_files}
    COMMAND touch -d @${BRINTLE_SOURCE_DATE_EPOCH} ${stage} ${stage_files}
    COMMAND ${CMAKE_COMMAND} -E chdir ${CMAKE_BINARY_DIR}/zip
            ${CMAKE_COMMAND} -E env TZ=UTC zip -q -X ${zip} ${name}/ ${zip_entries}
    DEPENDS ${target} brintle_console_launcher ${windows_data}/README.txt
            ${CMAKE_SOURCE_DIR}/data/debian/copyright
            ${CMAKE_SOURCE_DIR}/third_party/console-setup-fonts-NOTICE ${text}
    VERBATIM)

  # brintle-VERSION-windows-x86_64.msi: the same files, installed for the
  # user who runs it (data/windows/brintle.wxs), built by wixl in a folder of
  # them and made the same bytes for the same source by tools/settle_msi.py.
  # Its product code is a name-based UUID of the version, and so are the
  # components' (of their names alone, the same in every version).
  find_program(BRINTLE_WIXL wixl REQUIRED)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  set(namespace 6F1D2B9A-4C3E-5A70-8B21-9E4D7C0A3F58)
  string(UUID product_code NAMESPACE ${namespace} NAME "product ${PROJECT_VERSION}" TYPE SHA1 UPPER)
  set(defines -D Version=${PROJECT_VERSION} -D ProductCode=${product_code}
              -D UpgradeCode=CA4E4EAA-0573-4292-A568-9225E9DD433A)
  foreach(component Programs Documents Shortcuts)
    string(UUID guid NAMESPACE ${namespace} NAME "component ${component}" TYPE SHA1 UPPER)
    list(APPEND defines -D ${component}Guid=${guid})
  endforeach()
  set(msi ${CMAKE_BINARY_DIR}/${name}.msi)
  set(msi_stage ${CMAKE_BINARY_DIR}/msi)
  set(msi_files ${entries} brintle.wxs brintle.ico)
  list(TRANSFORM msi_files PREPEND ${msi_stage}/ OUTPUT_VARIABLE msi_stage_files)
  add_custom_command(OUTPUT ${msi}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${msi_stage} ${msi}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${msi_stage}
    COMMAND ${CMAKE_COMMAND} -E copy ${stage_files} ${windows_data}/brintle.wxs
            ${windows_data}/brintle.ico ${msi_stage}
    COMMAND chmod 0644 ${msi_stage_files}
    COMMAND touch -d @${BRINTLE_SOURCE_DATE_EPOCH} ${msi_stage_files}
    COMMAND ${CMAKE_COMMAND} -E chdir ${msi_stage} ${CMAKE_COMMAND} -E env TZ=UTC
            ${BRINTLE_WIXL} -a x64 -o ${msi} ${defines} brintle.wxs
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tools/settle_msi.py ${msi}
            ${BRINTLE_SOURCE_DATE_EPOCH}
    DEPENDS ${zip} ${windows_data}/brintle.wxs ${windows_data}/brintle.ico
            ${CMAKE_SOURCE_DIR}/tools/settle_msi.py
    VERBATIM)
  # One target for both, so that the zip's command, which the installer's
  # follows, runs once.
  add_custom_target(windows_packages ALL DEPENDS ${zip} ${msi})
endfunction()
