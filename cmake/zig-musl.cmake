# A static program for any Linux, against musl, built with Zig's clang and
# libc++, named by its target:
#   cmake -S . -B build-musl-x86_64 -DCMAKE_TOOLCHAIN_FILE=cmake/zig-musl.cmake \
#         -DDIZIONARIO_TRIPLO=x86_64-linux-musl
# (or aarch64-linux-musl).  Zig is the one the variable ZIG names, or the one
# CI unpacks into /opt/zig-0.11.0.  The program needs no library at all: an
# x86-64 one runs here as it is, an aarch64 one under qemu-user with nothing
# of its target's.  Zig builds libc++ for the target once and keeps it in its
# cache (ZIG_GLOBAL_CACHE_DIR, by default in ~/.cache/zig).
set(CMAKE_SYSTEM_NAME Linux)
if(NOT DIZIONARIO_TRIPLO MATCHES "^(x86_64|aarch64)-linux-musl$")
  message(FATAL_ERROR "Name the target with -DDIZIONARIO_TRIPLO=x86_64-linux-musl or aarch64-linux-musl")
endif()
# try_compile reads this file again, in a project of its own.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES DIZIONARIO_TRIPLO)
string(REGEX MATCH "^[^-]+" CMAKE_SYSTEM_PROCESSOR ${DIZIONARIO_TRIPLO})

if(DEFINED ENV{ZIG})
  set(zig $ENV{ZIG})
else()
  set(zig /opt/zig-0.11.0/zig)
endif()
if(NOT EXISTS ${zig})
  message(FATAL_ERROR "No Zig at ${zig}: install Zig 0.11 there, or name it with the variable ZIG")
endif()
set(CMAKE_CXX_COMPILER ${zig} c++ -target ${DIZIONARIO_TRIPLO})
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
# Nothing else can be loaded into a static program.
set(DIZIONARIO_STATICO ON)

if(NOT CMAKE_SYSTEM_PROCESSOR STREQUAL CMAKE_HOST_SYSTEM_PROCESSOR)
  set(CMAKE_CROSSCOMPILING_EMULATOR qemu-${CMAKE_SYSTEM_PROCESSOR})
endif()
