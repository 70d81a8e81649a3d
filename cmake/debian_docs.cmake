# Run by CPack on the staged files of the Debian package, before it is made:
# Debian wants manual pages compressed with "gzip -9n" (links to a page then
# point to the compressed page), the licence as the copyright file in its
# machine-readable form, and a changelog.
cmake_minimum_required(VERSION 3.25)
find_program(GZIP gzip REQUIRED)

function(gzip_file file)
  execute_process(COMMAND ${GZIP} -9nf ${file} RESULT_VARIABLE status)
  if(status)
    message(FATAL_ERROR "gzip ${file}: ${status}")
  endif()
endfunction()

file(GLOB_RECURSE staged LIST_DIRECTORIES false "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
set(pages ${staged})
list(FILTER pages INCLUDE REGEX "/man/man1/[^/]+\\.1$")
set(licences ${staged})
list(FILTER licences INCLUDE REGEX "/doc/${CPACK_PACKAGE_NAME}/LICENSE$")
foreach(page ${pages})
  if(IS_SYMLINK ${page})
    file(READ_SYMLINK ${page} target)
    file(REMOVE ${page})
    file(CREATE_LINK ${target}.gz ${page}.gz SYMBOLIC)
  else()
    gzip_file(${page})
  endif()
endforeach()

foreach(licence ${licences})
  get_filename_component(doc ${licence} DIRECTORY)
  # The licence text as a field of the copyright file, without its title and
  # copyright line: each line indented by a blank, an empty line written " .".
  file(READ ${licence} text)
  string(REGEX MATCH "Copyright \\(c\\) ([^\n]*)" line "${text}")
  set(copyright "${CMAKE_MATCH_1}")
  string(REGEX REPLACE "^[^\n]*\n\nCopyright[^\n]*\n\n" "" text "${text}")
  string(STRIP "${text}" text)
  string(REPLACE "\n\n" "\n.\n" text "${text}")
  string(REPLACE "\n" "\n " text "${text}")
  set(text " ${text}\n")
  file(WRITE ${doc}/copyright
       "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
       "Upstream-Name: ${CPACK_PACKAGE_NAME}\n\n"
       "Files: *\n"
       "Copyright: ${copyright}\n"
       "License: Expat\n"
       "${text}")
  file(REMOVE ${licence})
  file(WRITE ${doc}/changelog
       "${CPACK_PACKAGE_NAME} (${CPACK_PACKAGE_VERSION}) unstable; urgency=medium\n\n"
       "  * Release ${CPACK_PACKAGE_VERSION}.\n\n"
       " -- ${CPACK_DEBIAN_PACKAGE_MAINTAINER}  ${CPACK_RANVEK_RELEASE_DATE}\n")
  gzip_file(${doc}/changelog)
endforeach()
