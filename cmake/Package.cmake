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
# Depends from the libraries the program links, through dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)

include(CPack)
