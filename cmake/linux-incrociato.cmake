# Cross build for another Linux architecture with Debian's cross compiler,
# named by its triple, the programs run under qemu-user as cross builders do:
#   cmake -S . -B build-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/linux-incrociato.cmake \
#         -DDIZIONARIO_TRIPLO=aarch64-linux-gnu
# The program is linked dynamically against the target's libraries, which the
# cross compiler's packages put in /usr/TRIPLE; qemu is pointed there with -L.
# Under qemu-user no memory limit is tested: it would bind the emulator too.
# armhf's char is unsigned, s390x big-endian.
set(CMAKE_SYSTEM_NAME Linux)
if(NOT DIZIONARIO_TRIPLO)
  message(FATAL_ERROR "Name the target with -DDIZIONARIO_TRIPLO=TRIPLE, such as aarch64-linux-gnu")
endif()
# try_compile reads this file again, in a project of its own.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES DIZIONARIO_TRIPLO)

string(REGEX MATCH "^[^-]+" CMAKE_SYSTEM_PROCESSOR ${DIZIONARIO_TRIPLO})
set(CMAKE_CXX_COMPILER ${DIZIONARIO_TRIPLO}-g++)

# qemu-user's name for the processor, where it differs from the triple's.
set(qemu ${CMAKE_SYSTEM_PROCESSOR})
if(qemu MATCHES "^i[3-6]86$")
  set(qemu i386)
elseif(qemu STREQUAL "powerpc64le")
  set(qemu ppc64le)
endif()
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-${qemu} -L /usr/${DIZIONARIO_TRIPLO})
