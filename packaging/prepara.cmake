# Run by CPack on the staged install, just before it packs: compresses the
# manual pages as distributions want them (gzip -9n: no name or time inside,
# so the bytes depend only on the page), and gives the .deb Debian's
# copyright and changelog files.

find_program(GZIP gzip REQUIRED)

function(comprimi origine destinazione)
  execute_process(COMMAND ${GZIP} -9nc ${origine} OUTPUT_FILE ${destinazione}
                  RESULT_VARIABLE esito)
  if(NOT esito EQUAL 0)
    message(FATAL_ERROR "gzip ${origine}: ${esito}")
  endif()
endfunction()

set(radice ${CPACK_TEMPORARY_INSTALL_DIRECTORY})
file(GLOB_RECURSE pagine ${radice}/*/share/man/man*/*.[1-9])
foreach(pagina IN LISTS pagine)
  comprimi(${pagina} ${pagina}.gz)
  file(REMOVE ${pagina})
endforeach()

if(CPACK_GENERATOR STREQUAL "DEB")
  set(documenti ${radice}${CPACK_PACKAGING_INSTALL_PREFIX}/share/doc/${CPACK_PACKAGE_NAME})
  file(MAKE_DIRECTORY ${documenti})
  # Not the mode of the source file, which a tarball may give as 0664.
  file(COPY ${CPACK_DIZIONARIO_DOCUMENTI}/copyright DESTINATION ${documenti}
       FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  comprimi(${CPACK_DIZIONARIO_DOCUMENTI}/changelog ${documenti}/changelog.gz)
endif()
