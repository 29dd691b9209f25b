# Installation and the Debian package. The binary's own rule is in
# host/CMakeLists.txt; this adds the man page, the demo pack and the desktop
# entry, and configures CPack for a .deb.
include(GNUInstallDirs)

# Debian wants man pages compressed, without a time stamp in the gzip header
# so the package builds the same twice.
find_program(PACKVIEW_GZIP gzip)
set(man_page ${PROJECT_SOURCE_DIR}/man/packview.1)
if(PACKVIEW_GZIP)
  set(man_gz ${PROJECT_BINARY_DIR}/man/packview.1.gz)
  add_custom_command(
    OUTPUT ${man_gz}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
    COMMAND ${CMAKE_COMMAND} -E copy ${man_page} ${PROJECT_BINARY_DIR}/man
    COMMAND ${PACKVIEW_GZIP} -9nf ${PROJECT_BINARY_DIR}/man/packview.1
    DEPENDS ${man_page}
    COMMENT "Compressing the man page"
    VERBATIM)
  add_custom_target(man_page ALL DEPENDS ${man_gz})
  install(FILES ${man_gz} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
else()
  install(FILES ${man_page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

# The window back-end's module, where the installed binary looks for it
# (lib/packview beside its bin folder; see host/runner.cpp).
if(TARGET packview_window)
  install(TARGETS packview_window LIBRARY DESTINATION lib/packview)
endif()

install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/demo/
        DESTINATION ${CMAKE_INSTALL_DATADIR}/packview/demo)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/packview.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
# The desktop's file manager draws the art's icons through
# packview --thumbnail, for the types the shared MIME database learns here
# (the shared-mime-info package updates it when the .deb installs).
install(FILES ${PROJECT_SOURCE_DIR}/packaging/packview.thumbnailer
        DESTINATION ${CMAKE_INSTALL_DATADIR}/thumbnailers)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/packview-mime.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages
        RENAME packview.xml)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME packview)
set(CPACK_PACKAGE_VENDOR "The packview developers")
set(CPACK_PACKAGE_CONTACT "The packview developers <packview@localhost>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "browse ANSI and BIN text-mode art packs on a VGA text screen")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${CPACK_PACKAGE_CONTACT})
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "browse ANSI and BIN text-mode art packs on a VGA text screen
 packview lists the ANSI (*.ANS) and screen-dump (*.BIN) files of a folder
 or a zipped art pack in a menu, with the title and author from each file's
 SAUCE record, and shows the chosen piece in a viewer that scrolls it one
 pixel row at a time with inertia, in the colours and 8x16 font of a VGA
 text screen. It runs in a window, in a terminal, or headless for scripted
 tests, and can export a piece as a PNG picture.")
# The VGA font is read when the program starts, not linked.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-pc")
find_program(PACKVIEW_DPKG_SHLIBDEPS dpkg-shlibdeps)
# CPack tells the binaries from the other files with `file`.
find_program(PACKVIEW_FILE_UTILITY file)
if(PACKVIEW_DPKG_SHLIBDEPS AND PACKVIEW_FILE_UTILITY)
  # The libraries' packages, found from the binary and the window module.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  # Without dpkg-dev (or file), the packages of Debian 12 and Ubuntu 22.04 on.
  set(deps "fonts-pc, libc6, libstdc++6, libgcc-s1, libfreetype6"
           "libpng16-16, libarchive13, libsqlite3-0")
  if(TARGET packview_window)
    list(APPEND deps "libsdl2-2.0-0")
  endif()
  list(JOIN deps ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
endif()

include(CPack)
