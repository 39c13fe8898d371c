# Installation of the game as a desktop program, and its Debian package.
#
# `cmake --install` adds to the executable (installed by app/) a desktop entry, the icon at three
# sizes, the replay file's type (its shared-mime-info definition, its icon, and a desktop entry
# that opens it), a manual page, AppStream metadata, and the copyright and Debian changelog
# files. Every destination is relative to the install prefix, so CMAKE_INSTALL_PREFIX and DESTDIR
# both apply. The icons are the committed PNGs under data/icons: the package build never runs the
# image tool.

set(RACER_DATA_DIR ${PROJECT_SOURCE_DIR}/data)

# Whoever publishes the package puts their own name and address here. The default address is
# under example.org: the project has none of its own, and Debian's checker rejects hosts such as
# localhost.
set(RACER_PACKAGE_MAINTAINER "Passage Racer developers <passage-racer@example.org>" CACHE STRING
    "Maintainer field and changelog signature of the Debian package")
# The Debian revision of the package: 1 for the first package of each version of the game.
set(RACER_PACKAGE_REVISION 1 CACHE STRING "Debian revision of the package")
set(RACER_PACKAGE_VERSION ${PROJECT_VERSION}-${RACER_PACKAGE_REVISION})
set(RACER_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/passage-racer)

install(FILES ${RACER_DATA_DIR}/passage-racer.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

foreach(size IN ITEMS 32 64 256)
    install(FILES ${RACER_DATA_DIR}/icons/passage-racer-${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            RENAME passage-racer.png)
endforeach()

# Replay files (*.rpl): their type, under the icon name that shared-mime-info derives from it,
# and the hidden desktop entry that opens them with --replay. Debian's shared-mime-info and
# desktop-file-utils rebuild their caches from these folders by themselves (dpkg triggers).
install(FILES ${RACER_DATA_DIR}/passage-racer.mime.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages
        RENAME passage-racer.xml)
foreach(size IN ITEMS 32 64 256)
    install(FILES ${RACER_DATA_DIR}/icons/passage-racer-replay-${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/mimetypes
            RENAME application-x-passage-racer-replay.png)
endforeach()
install(FILES ${RACER_DATA_DIR}/passage-racer-replay.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

# Debian ships manual pages gzipped; -n keeps the name and time stamp out of the archive so that
# two builds give the same bytes.
find_program(RACER_GZIP gzip REQUIRED)
set(RACER_MAN_DIR ${PROJECT_BINARY_DIR}/man)
set(RACER_MAN_PAGE ${RACER_MAN_DIR}/passage-racer.6.gz)
add_custom_command(
    OUTPUT ${RACER_MAN_PAGE}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${RACER_MAN_DIR}
    COMMAND ${CMAKE_COMMAND} -E copy ${RACER_DATA_DIR}/passage-racer.6 ${RACER_MAN_DIR}/passage-racer.6
    COMMAND ${RACER_GZIP} -9nf ${RACER_MAN_DIR}/passage-racer.6
    DEPENDS ${RACER_DATA_DIR}/passage-racer.6
    COMMENT "Compressing the manual page"
    VERBATIM)
install(FILES ${RACER_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)

# The package's changelog, signed by its maintainer, gzipped like the manual page.
set(RACER_CHANGELOG ${PROJECT_BINARY_DIR}/doc/changelog.Debian)
configure_file(${RACER_DATA_DIR}/changelog.Debian.in ${RACER_CHANGELOG} @ONLY)
add_custom_command(
    OUTPUT ${RACER_CHANGELOG}.gz
    COMMAND ${RACER_GZIP} -9nkf ${RACER_CHANGELOG}
    DEPENDS ${RACER_CHANGELOG}
    COMMENT "Compressing the changelog"
    VERBATIM)
add_custom_target(passage-racer-docs ALL DEPENDS ${RACER_MAN_PAGE} ${RACER_CHANGELOG}.gz)
install(FILES ${RACER_CHANGELOG}.gz ${RACER_DATA_DIR}/copyright DESTINATION ${RACER_DOC_DIR})

# Debian's checker reads a package's own notes on tags that do not apply to it from here.
install(FILES ${RACER_DATA_DIR}/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
        RENAME passage-racer)

install(FILES ${RACER_DATA_DIR}/org.example.passage_racer.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# The Debian package: `cpack -G DEB` in the build directory.
set(CPACK_PACKAGE_NAME passage-racer)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Passage Racer developers")
set(CPACK_PACKAGE_CONTACT "${RACER_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "side-view car race through a walled passage")
# One string with explicit line breaks: a semicolon here would split it into a CMake list.
set(CPACK_PACKAGE_DESCRIPTION "A small single-player car game. The player chooses one of four car\n\
models and races a computer-driven rival through a passage of eight\n\
one-screen levels whose top and bottom walls narrow the way, painted in\n\
new random colours at every redraw. The car moves one pixel per key\n\
press of four digit keys, or of a game pad's D-pad, and the game runs\n\
full screen until it is closed.")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${RACER_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_RELEASE ${RACER_PACKAGE_REVISION})
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Runtime dependencies come from the libraries the executable links (dpkg-shlibdeps), so the
# FreeGLUT, GLEW, GL and SDL2 packages are named exactly as the build machine has them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/build/" "/build-[^/]*/" "/out/")

include(CPack)
