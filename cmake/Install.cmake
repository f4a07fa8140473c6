# What `make install` and the Debian package (`make package`) put in place,
# under CMAKE_INSTALL_PREFIX (/usr/local) or /usr in the package:
#   games/brintle                              the program, where section-6
#                                              programs go
#   share/man/man6/brintle.6.gz                the manual page
#   share/applications/ID.desktop              the desktop entry
#   share/metainfo/ID.metainfo.xml             what software centres list
#                                              (ID is BRINTLE_APP_ID)
#   share/icons/hicolor/*/apps/brintle.*       its icon (tools/make_icon.py)
#   share/doc/brintle/copyright                the licences
# and in the package alone (the `debian` component, which `make install`
# leaves out):
#   share/doc/brintle/changelog.Debian.gz      the package's changelog
#   share/lintian/overrides/brintle            what lintian need not report
include(GNUInstallDirs)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

install(TARGETS brintle RUNTIME DESTINATION ${BRINTLE_INSTALL_GAMESDIR})

# The manual page and the changelog go compressed, as Debian wants them.
function(brintle_gzip_doc input output)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${input} -DOUTPUT=${output} ${ARGN}
            -P ${CMAKE_SOURCE_DIR}/cmake/GzipDoc.cmake
    DEPENDS ${input} ${CMAKE_SOURCE_DIR}/cmake/GzipDoc.cmake VERBATIM)
endfunction()
set(manpage ${CMAKE_BINARY_DIR}/brintle.6.gz)
set(changelog ${CMAKE_BINARY_DIR}/changelog.Debian.gz)
brintle_gzip_doc(${CMAKE_SOURCE_DIR}/data/brintle.6 ${manpage} -DVERSION=${PROJECT_VERSION})
brintle_gzip_doc(${CMAKE_SOURCE_DIR}/data/debian/changelog ${changelog})
add_custom_target(brintle_docs ALL DEPENDS ${manpage} ${changelog})

install(FILES ${manpage} DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES data/${BRINTLE_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES data/${BRINTLE_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(DIRECTORY data/icons/hicolor DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)
install(FILES data/debian/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${changelog} DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT debian EXCLUDE_FROM_ALL)
install(FILES data/debian/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
        RENAME brintle COMPONENT debian EXCLUDE_FROM_ALL)

include(cmake/Package.cmake)
