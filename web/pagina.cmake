# The page, build-wasi/dizionario.html, and its download,
# build-wasi/dizionario-<version>.html, the same bytes: the program made able to wait for
# the next line in a browser by binaryen's asyncify, where its one blocking
# call is fd_read, then put with its script, its style and the word list into
# one file.  `cmake --build build-wasi --target pagina`; it is part of the
# default build where wasm-opt and Python 3 are installed.
find_program(DIZIONARIO_WASM_OPT wasm-opt)
find_package(Python3 COMPONENTS Interpreter)
if(NOT DIZIONARIO_WASM_OPT OR NOT Python3_FOUND)
  message(STATUS "The page is not made: it needs wasm-opt (Debian's binaryen) and Python 3")
  return()
endif()
# A program of the target `bersaglio`, made able to wait, as `uscita`; the
# tests make one of the program with little memory too.
function(dizionario_asincrono bersaglio uscita)
  add_custom_command(OUTPUT ${uscita}
    COMMAND ${DIZIONARIO_WASM_OPT} $<TARGET_FILE:${bersaglio}> --asyncify
            --pass-arg=asyncify-imports@wasi_snapshot_preview1.fd_read -O2 --strip-debug --strip-producers
            -o ${uscita}
    DEPENDS ${bersaglio}
    VERBATIM)
endfunction()
set(asincrono ${PROJECT_BINARY_DIR}/dizionario-asincrono.wasm)
set(PAGINA ${PROJECT_BINARY_DIR}/dizionario.html)
dizionario_asincrono(dizionario ${asincrono})
# The script's parts, every one of which componi.py checks is in its list.
file(GLOB parti CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.js)
list(APPEND parti ${CMAKE_CURRENT_LIST_DIR}/pagina.html ${CMAKE_CURRENT_LIST_DIR}/pagina.css
     ${CMAKE_CURRENT_LIST_DIR}/componi.py)
add_custom_command(OUTPUT ${PAGINA}
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/componi.py ${asincrono} ${ELENCO} ${PROJECT_VERSION} ${PAGINA}
  DEPENDS ${asincrono} ${parti} ${ELENCO}
  VERBATIM)
# The download: the same page, named with the version.
set(scaricabile ${PROJECT_BINARY_DIR}/dizionario-${PROJECT_VERSION}.html)
add_custom_command(OUTPUT ${scaricabile}
  COMMAND ${CMAKE_COMMAND} -E copy ${PAGINA} ${scaricabile}
  DEPENDS ${PAGINA}
  VERBATIM)
add_custom_target(pagina ALL DEPENDS ${PAGINA} ${scaricabile})
