# Installation and packages of the programs in RANVEK_PROGRAMS.
#
#   cmake --install build/release [--prefix /usr/local]   (DESTDIR respected)
#   cmake --workflow --preset release                    the .deb on Linux
#   cmake --workflow --preset windows                    the ZIP of the .exe programs
#
# Programs go into the binary folder, manual pages into man1 (not on Windows),
# README, licence and the documents README links to into the documentation
# folder, the example control programs and their answers into its examples/.  In the Windows ZIP all of
# them stand side by side in one folder, with a short text for Windows users.
if(WIN32)
  set(CMAKE_INSTALL_BINDIR . CACHE PATH "Programs")
  set(CMAKE_INSTALL_DOCDIR . CACHE PATH "README and licence")
endif()
include(GNUInstallDirs)

install(TARGETS ${RANVEK_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES README.md LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY examples/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
# The documents that README links to, so that its links hold where it is
# installed; the texts waiting to be folded into README stay behind.
install(DIRECTORY docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs PATTERN pending EXCLUDE)

# The manual pages, written once in man/, with the version filled in.  A
# program without a page of its own (the earlier converters) is described in
# ranvek.1, and its page is a link to it.  Every page is made, so that the
# tests check each one; only those of the programs built are installed.
file(GLOB pages RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}/man CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/man/*.1.in)
foreach(page ${pages})
  string(REGEX REPLACE "\\.in$" "" page ${page})
  if(IS_SYMLINK ${CMAKE_CURRENT_BINARY_DIR}/man/${page})  # a link of an earlier configuration
    file(REMOVE ${CMAKE_CURRENT_BINARY_DIR}/man/${page})
  endif()
  configure_file(man/${page}.in ${CMAKE_CURRENT_BINARY_DIR}/man/${page} @ONLY)
endforeach()
set(RANVEK_MAN_PAGES)
foreach(program ${RANVEK_PROGRAMS})
  set(page ${CMAKE_CURRENT_BINARY_DIR}/man/${program}.1)
  if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/man/${program}.1.in)
    file(CREATE_LINK ranvek.1 ${page} SYMBOLIC)
  endif()
  list(APPEND RANVEK_MAN_PAGES ${page})
endforeach()
if(WIN32)
  # For Notepad: UTF-8 with its byte order mark, CR LF line ends.
  configure_file(packaging/README-Windows.txt.in README-Windows.txt @ONLY NEWLINE_STYLE CRLF)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/README-Windows.txt DESTINATION ${CMAKE_INSTALL_DOCDIR})
else()
  install(FILES ${RANVEK_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

set(CPACK_PACKAGE_NAME ranvek)
set(CPACK_PACKAGE_VENDOR "the ranvek developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "декодировщик управляющих программ ЧПУ в CLS-файлы APT")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "ranvek переводит управляющую программу (УП) для стоек ЧПУ НЕЙРОН,\n"
  "NS-720 и INDRAMAT в CLS-файл APT для моделирования обработки. Оператор\n"
  "отвечает на вопросы программы: стойка ЧПУ, точка подхода, форма\n"
  "и размеры инструментов. В пакете также прежние выпуски ranvek-b\n"
  "и ranvek-a.")
set(CPACK_STRIP_FILES ON)
set(CPACK_RANVEK_PROGRAMS ${RANVEK_PROGRAMS})  # for the tests of the installed programs
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win64)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "the ranvek developers <ranvek@example.org>")
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # Debian's forms of the documentation: compressed manual pages, the licence
  # as the copyright file, a changelog.
  set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/debian_docs.cmake)
  string(TIMESTAMP CPACK_RANVEK_RELEASE_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
endif()
include(CPack)
