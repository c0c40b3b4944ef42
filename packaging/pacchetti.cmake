# Packages made by CPack from the install: a .deb and an .rpm, which both
# hold the manual page compressed, the .deb also Debian's copyright and
# changelog files, made here from LICENSE and packaging/changelog.in; and for
# Windows, a ZIP; for any Linux, from a static program, a tarball.  The ZIP's
# README.txt is README.md with CRLF line breaks, made by configure_file: the
# README must not hold two at signs around a word, which it would take for a
# variable.  Packages are not signed here: whoever distributes them does.

set(MANUTENTORE "dizionario developers <maintainers@dizionario.invalid>")

# The license text as a copyright file wants it: from "Permission" on, each
# line indented by one blank, an empty line written as " .".
file(READ ${PROJECT_SOURCE_DIR}/LICENSE licenza)
string(FIND "${licenza}" "Permission" inizio)
string(SUBSTRING "${licenza}" ${inizio} -1 licenza)
string(STRIP "${licenza}" licenza)
string(REPLACE "\n\n" "\n.\n" licenza "${licenza}")
string(REPLACE "\n" "\n " LICENZA " ${licenza}")
set(CPACK_DIZIONARIO_DOCUMENTI ${PROJECT_BINARY_DIR}/pacchetto)
configure_file(${CMAKE_CURRENT_LIST_DIR}/copyright.in ${CPACK_DIZIONARIO_DOCUMENTI}/copyright @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/changelog.in ${CPACK_DIZIONARIO_DOCUMENTI}/changelog @ONLY)

# The source tarball of the last commit, from the tracked files alone:
#   cmake --build build --target sorgenti   # build/dizionario-<version>.tar.gz
# git archive stamps every file with the commit's time and leaves the gzip
# header without one; with the modes fixed too, whatever the local git
# configuration, the bytes depend on the commit only.
find_package(Git QUIET)
set(TARBALL ${PROJECT_BINARY_DIR}/dizionario-${PROJECT_VERSION}.tar.gz)
if(GIT_FOUND)
  add_custom_target(sorgenti
    COMMAND ${GIT_EXECUTABLE} -C ${PROJECT_SOURCE_DIR} -c tar.umask=0022 archive --format=tar.gz
            --prefix=dizionario-${PROJECT_VERSION}/ -o ${TARBALL} HEAD
    COMMENT "Making ${TARBALL} from the last commit"
    VERBATIM)
else()
  add_custom_target(sorgenti
    COMMAND ${CMAKE_COMMAND} -E echo "the source tarball is made by git, which is missing"
    COMMAND ${CMAKE_COMMAND} -E false
    VERBATIM)
endif()

set(CPACK_PACKAGE_NAME dizionario)
set(CPACK_PACKAGE_VENDOR "the dizionario developers")
set(CPACK_PACKAGE_CONTACT "${MANUTENTORE}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Italian word dictionary for the console")
set(CPACK_PACKAGE_DESCRIPTION "Reads pairs of an Italian word and its translation, then answers\nthe words looked up with their translation. Texts are in Italian.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)

if(DIZIONARIO_STATICO)
  # The download for any Linux, named after the processor as uname -m does.
  set(CPACK_GENERATOR TGZ)
  set(CPACK_PACKAGE_FILE_NAME dizionario-${PROJECT_VERSION}-linux-${CMAKE_SYSTEM_PROCESSOR})
  include(CPack)
  return()
endif()

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(CPACK_PACKAGE_FILE_NAME dizionario-${PROJECT_VERSION}-win64)
  else()
    set(CPACK_PACKAGE_FILE_NAME dizionario-${PROJECT_VERSION}-win32)
  endif()
  include(CPack)
  return()
endif()

set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/prepara.cmake)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)

set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${MANUTENTORE}")
set(CPACK_DEBIAN_PACKAGE_SECTION text)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

# No URL: the program has no public home yet, so rpmlint's no-url-tag
# warning stays until it has one.
set(CPACK_RPM_FILE_NAME RPM-DEFAULT)
set(CPACK_RPM_PACKAGE_LICENSE MIT)
set(CPACK_RPM_PACKAGE_GROUP "Applications/Text")
set(CPACK_RPM_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
# The system owns these; the package only puts its page in them.
set(CPACK_RPM_EXCLUDE_FROM_AUTO_FILELIST_ADDITION /usr/share/man /usr/share/man/man1)
set(CPACK_RPM_SPEC_MORE_DEFINE "%define packager ${MANUTENTORE}")

include(CPack)
