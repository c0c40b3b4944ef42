# Cross build for 64-bit Windows with mingw-w64, from Linux:
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
# The C++ runtime is linked in, so dizionario.exe needs no DLL beside it.
# Where wine is installed, the tests run the .exe through it, with a wine
# prefix of the build's own, its server and services started once:
#   export WINEPREFIX=$PWD/build-windows/wine WINEDEBUG=-all,err+all
#   mkdir -p $WINEPREFIX && wineserver -p && WINEDEBUG=-all setarch -R wineboot -i
#   ctest --test-dir build-windows --output-on-failure; wineserver -k
# WINEDEBUG lets only wine's error lines through, so that a start that fails
# says why.  The ZIP for a release: (cd build-windows && cpack -G ZIP).  The
# console's, the pipe's and the text mode's ways are in the program's
# Windows section; no MSVC build is tested here, nor under wine directories
# as input, memory limits, pseudo-terminals, non-blocking pipes or Windows
# 10's own console.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(triplo x86_64-w64-mingw32)
set(CMAKE_CXX_COMPILER ${triplo}-g++)
set(CMAKE_FIND_ROOT_PATH /usr/${triplo})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

find_program(DIZIONARIO_WINE NAMES wine wine64)
find_program(DIZIONARIO_SETARCH setarch)
if(DIZIONARIO_WINE AND DIZIONARIO_SETARCH)
  # Wine needs a few fixed addresses free as it starts.  With the address
  # space laid out at random, about once in a few thousand starts something
  # else is there first and wine fails before the program runs ("failed to
  # map the shared user data"); without, the layout is the same at every
  # start.
  set(CMAKE_CROSSCOMPILING_EMULATOR ${DIZIONARIO_SETARCH} -R ${DIZIONARIO_WINE})
elseif(DIZIONARIO_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${DIZIONARIO_WINE})
endif()
