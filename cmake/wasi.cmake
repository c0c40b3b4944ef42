# The program for WebAssembly, against WASI, with Debian's clang 16, wasi-libc
# and libc++ for wasm32:
#   cmake -S . -B build-wasi -DCMAKE_TOOLCHAIN_FILE=cmake/wasi.cmake
# It makes build-wasi/dizionario.wasm, which runs under any WASI runtime; the
# tests run it under node (web/wasi.mjs), and the target `pagina` makes the
# page that runs it in a browser, build-wasi/dizionario.html.  The cases node
# cannot give are left out by name in tests/CMakeLists.txt.  A wasm32
# program has at most 4 GiB of memory and a string at most 2 GiB, but memory
# runs out first: under node 20 a word of 2.2 GB ends in "dizionario:
# memoria esaurita", status 1, which the test memoria-propria checks cheaply
# on a build with 64 MiB.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR wasm32)
set(CMAKE_CXX_COMPILER clang++-16)
set(CMAKE_CXX_COMPILER_TARGET wasm32-wasi)
# Debian's C++ library for wasm32 is built without exceptions.
set(CMAKE_CXX_FLAGS_INIT -fno-exceptions)
set(DIZIONARIO_WASI ON)

find_program(DIZIONARIO_NODE node)
if(DIZIONARIO_NODE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${DIZIONARIO_NODE} --no-warnings ${CMAKE_CURRENT_LIST_DIR}/../web/wasi.mjs)
endif()
