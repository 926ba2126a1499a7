# Installation and packaging: `cmake --install` puts the programs on the PATH
# with their manual pages, the sample files, the licence and the changelog;
# `cpack -G DEB` builds a Debian package of the same files that lintian passes.
# Each rule waits for its program: the file can be included before the
# programs exist.
include(GNUInstallDirs)

set(KIT_PACKAGE_NAME bbs-sysop-tools)
set(KIT_MAINTAINER "BBS sysop tools maintainers <maintainers@example.org>")
set(KIT_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/${KIT_PACKAGE_NAME})

# Programs and their manual pages (gzip-compressed, as Debian keeps them).
find_program(KIT_GZIP gzip)
set(kit_man_outputs)
foreach(pair "kro;kro" "peltravo;peltravo" "bulletin2png;bulletin2png")
  list(GET pair 0 target)
  list(GET pair 1 page)
  if(NOT TARGET ${target})
    continue()
  endif()
  install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  set(src ${CMAKE_CURRENT_SOURCE_DIR}/man/${page}.1)
  if(NOT EXISTS ${src})
    continue()
  endif()
  if(KIT_GZIP)
    set(out ${CMAKE_CURRENT_BINARY_DIR}/man/${page}.1.gz)
    add_custom_command(OUTPUT ${out}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/man
      COMMAND ${CMAKE_COMMAND} -E copy ${src} ${CMAKE_CURRENT_BINARY_DIR}/man/${page}.1
      COMMAND ${KIT_GZIP} -9nf ${CMAKE_CURRENT_BINARY_DIR}/man/${page}.1
      DEPENDS ${src} COMMENT "Compressing ${page}.1")
    list(APPEND kit_man_outputs ${out})
    install(FILES ${out} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  else()
    install(FILES ${src} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endif()
endforeach()
if(kit_man_outputs)
  add_custom_target(manpages ALL DEPENDS ${kit_man_outputs})
endif()

# The user's guide, its pictures and the sample bulletins and configuration.
foreach(doc README.md)
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${doc})
    install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/${doc} DESTINATION ${KIT_DOC_DIR})
  endif()
endforeach()

# The licence in Debian's machine-readable form, and the changelog of this
# native package, compressed as Debian keeps it (gzip -9n: the same bytes on
# every build).
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/packaging/copyright DESTINATION ${KIT_DOC_DIR})
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/packaging/changelog.in ${CMAKE_CURRENT_BINARY_DIR}/packaging/changelog
               @ONLY)
if(KIT_GZIP)
  set(kit_changelog ${CMAKE_CURRENT_BINARY_DIR}/packaging/changelog.gz)
  add_custom_command(OUTPUT ${kit_changelog}
    COMMAND ${KIT_GZIP} -9nkf ${CMAKE_CURRENT_BINARY_DIR}/packaging/changelog
    DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/packaging/changelog.in COMMENT "Compressing the changelog")
  add_custom_target(changelog ALL DEPENDS ${kit_changelog})
  install(FILES ${kit_changelog} DESTINATION ${KIT_DOC_DIR})
else()
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/packaging/changelog DESTINATION ${KIT_DOC_DIR})
endif()
if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/docs/images)
  install(DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/docs/images DESTINATION ${KIT_DOC_DIR}/docs
          FILES_MATCHING PATTERN "*.png")
endif()
if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/samples)
  install(DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/samples/ DESTINATION ${KIT_DOC_DIR}/samples)
endif()

# ---- the Debian package --------------------------------------------------------
set(CPACK_PACKAGE_NAME ${KIT_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "BBS sysop tools")
set(CPACK_PACKAGE_CONTACT "${KIT_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Bulletin viewer and configuration editor for bulletin board sysops")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "Two text-mode tools for the operator of a bulletin board system, running in\n"
    "any Linux terminal on an emulated PC text screen (80 columns, 25, 43 or 50\n"
    "rows, code page 437, the PC's 16 colours).\n\n"
    "kro shows a bulletin file as a caller of the board sees it: brace colour\n"
    "codes, ANSI colours and cursor moves, and a Continue/Stop prompt at every\n"
    "screenful. Without a file name it offers a dialog and a file picker.\n\n"
    "peltravo edits the twelve-setting configuration file of a caller-log\n"
    "statistics program on a full-screen form. bulletin2png makes PNG pictures\n"
    "of bulletins as kro shows them.")
set(CPACK_GENERATOR DEB TGZ)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_FILE_NAME ${KIT_PACKAGE_NAME}-${PROJECT_VERSION}-${CMAKE_SYSTEM_PROCESSOR})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The screenshot tool reads the PC console fonts of console-data.
if(TARGET bulletin2png)
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "console-data, console-setup-linux")
  set(CPACK_DEBIAN_PACKAGE_SUGGESTS "console-setup-linux")
endif()
# The library dependencies come from dpkg-shlibdeps where it is installed
# (dpkg-dev); otherwise they are listed by hand.
find_program(KIT_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(KIT_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(kit_depends "libc6 (>= 2.34), libstdc++6 (>= 12), libgcc-s1, libtinfo6 (>= 6)")
  if(TARGET bulletin2png)
    string(APPEND kit_depends ", libpng16-16, zlib1g")
  endif()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "${kit_depends}")
endif()
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/build[^/]*/")
include(CPack)
