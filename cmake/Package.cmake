# The Debian package, built by CPack from the install rules: `make package`
# (a release build with Debian's hardening flags) or `cpack -G DEB` in any
# build folder. The version is the project's, from project() in
# CMakeLists.txt; data/debian/changelog's latest entry must name the same
# version and Debian revision.

set(CPACK_GENERATOR DEB)
# One package of the program's files and the `debian` component's.
set(CPACK_COMPONENTS_ALL Unspecified debian)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_PACKAGE_NAME brintle)
set(CPACK_PACKAGE_VENDOR "The Brintle developers")
set(CPACK_PACKAGE_CONTACT "${BRINTLE_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "keyboard thought organizer that talks a problem over")
set(CPACK_PACKAGE_DESCRIPTION "\
Brintle is a conversation program for the keyboard. You type one sentence
at a time about a problem; it answers with short remarks, turns your own
words back on you as questions, answers yes/no questions, and recalls what
you told it before, in this run or in earlier ones under the same name.
While it thinks, coloured lines sweep across its 640 x 350, 16-colour
screen to the sound of square-wave tones.
It runs in a window, full-screen in a terminal, or as plain lines for pipes,
scripts and screen readers.")

set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${BRINTLE_MAINTAINER}")
# Depends from the libraries the program links, through dpkg-shlibdeps,
# and SDL2, which the program loads when a window or a sound device is
# first wanted, so that dpkg-shlibdeps does not see it: named here, at the
# oldest version with every function the program calls (kOldestVersion in
# devices/shared/sdl_library.h, read from there).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(sdl_library_header ${CMAKE_SOURCE_DIR}/src/devices/shared/sdl_library.h)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${sdl_library_header})
file(STRINGS ${sdl_library_header} sdl_oldest REGEX "kOldestVersion = \"[0-9.]+\"")
string(REGEX MATCH "[0-9]+\\.[0-9]+\\.[0-9]+" sdl_oldest "${sdl_oldest}")
if(NOT sdl_oldest)
  message(FATAL_ERROR "no kOldestVersion in ${sdl_library_header}")
endif()
# zlib is loaded so too, for the terminal's compressed pictures (its
# compress2 and compressBound are as old as zlib 1.0).
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libsdl2-2.0-0 (>= ${sdl_oldest}), zlib1g (>= 1:1.2.0)")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)

# Reproducible packages: CPack dates every ar member and tar entry at
# SOURCE_DATE_EPOCH when that is set, so cpack run from any build folder
# sets it (unless the caller did) to the time of the changelog's latest
# entry, read when configuring. The same source then gives the same bytes.
set(changelog_source ${CMAKE_SOURCE_DIR}/data/debian/changelog)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${changelog_source})
find_program(BRINTLE_DPKG_PARSECHANGELOG dpkg-parsechangelog)
if(BRINTLE_DPKG_PARSECHANGELOG)
  execute_process(COMMAND ${BRINTLE_DPKG_PARSECHANGELOG} -l ${changelog_source} -STimestamp
                  OUTPUT_VARIABLE BRINTLE_SOURCE_DATE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE failed)
  if(failed OR NOT BRINTLE_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
    message(FATAL_ERROR "dpkg-parsechangelog gave no time stamp for ${changelog_source}")
  endif()
  set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_BINARY_DIR}/CPackSourceDate.cmake)
  file(CONFIGURE OUTPUT ${CPACK_PROJECT_CONFIG_FILE} CONTENT [[
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  set(ENV{SOURCE_DATE_EPOCH} @BRINTLE_SOURCE_DATE_EPOCH@)
endif()
]] @ONLY)
endif()

include(CPack)
