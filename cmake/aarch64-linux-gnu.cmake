# CMake toolchain for a cross build to 64-bit ARM Linux with Debian's aarch64-linux-gnu compilers.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

# The target's C and C++ libraries are where the compiler finds its own; a toolchain file that
# includes this one may point at a fuller target tree first.
include(${CMAKE_CURRENT_LIST_DIR}/host-paths.cmake)
if(NOT GLOKSON_AARCH64_SYSROOT)
  glokson_compiler_root(GLOKSON_AARCH64_SYSROOT ${CMAKE_C_COMPILER} libc.so)
endif()
set(CMAKE_FIND_ROOT_PATH ${GLOKSON_AARCH64_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Lets ctest, and GoogleTest's test discovery at build time, run target binaries on this host.
find_program(GLOKSON_QEMU_AARCH64 qemu-aarch64 REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${GLOKSON_QEMU_AARCH64} -L ${GLOKSON_AARCH64_SYSROOT})
