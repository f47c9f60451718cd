# CMake toolchain for a cross build to 64-bit Windows with Debian's MinGW-w64 (POSIX threads) compilers.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)

# The -posix compilers: Qt needs std::thread and friends, which the win32-thread ones lack.
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

# MinGW's headers and libraries are where the compiler finds its own; Qt and libjpeg for Windows
# come in through CMAKE_PREFIX_PATH, which the root path below must also cover. moc, rcc and uic
# are the host's.
include(${CMAKE_CURRENT_LIST_DIR}/host-paths.cmake)
glokson_compiler_root(GLOKSON_MINGW_SYSROOT ${CMAKE_C_COMPILER} libkernel32.a)
list(APPEND CMAKE_FIND_ROOT_PATH ${GLOKSON_MINGW_SYSROOT} ${CMAKE_PREFIX_PATH})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Lets ctest, and GoogleTest's test discovery at build time, run the .exe files under Wine;
# the runner keeps Wine's prefix inside the build folder.
if(GLOKSON_WINE_RUNNER)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${GLOKSON_WINE_RUNNER})
endif()
