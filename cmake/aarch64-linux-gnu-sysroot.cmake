# CMake toolchain for the full ARM64 build (Qt, libjpeg) against a sysroot of Debian's arm64
# packages, as scripts/build-arm64.sh makes it; pass -DGLOKSON_AARCH64_SYSROOT=<folder>.
if(NOT GLOKSON_AARCH64_SYSROOT OR NOT EXISTS "${GLOKSON_AARCH64_SYSROOT}/usr/include")
  message(FATAL_ERROR "GLOKSON_AARCH64_SYSROOT must name an ARM64 sysroot (scripts/build-arm64.sh makes one)")
endif()
# try_compile projects read this file again and need the folder, too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES GLOKSON_AARCH64_SYSROOT GLOKSON_AARCH64_FONTCONFIG_FILE)
include(${CMAKE_CURRENT_LIST_DIR}/aarch64-linux-gnu.cmake)

set(CMAKE_SYSROOT ${GLOKSON_AARCH64_SYSROOT})
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

# moc, uic and rcc are the host's own (host-paths.cmake finds them), of the same Qt version as
# the sysroot's.

# Under the emulator Qt looks for its plugins at the host's paths (qemu's -L does not redirect
# every file call), and fontconfig reads the sysroot's configuration, whose caches are the
# host's; the emulated programs get the sysroot's plugins and a fontconfig configuration of
# their own.
if(NOT GLOKSON_AARCH64_FONTCONFIG_FILE)
  message(FATAL_ERROR "GLOKSON_AARCH64_FONTCONFIG_FILE must name a fontconfig configuration whose cache is the build's own")
endif()
set(glokson_emulator_env
    QT_PLUGIN_PATH=${GLOKSON_AARCH64_SYSROOT}/usr/lib/aarch64-linux-gnu/qt6/plugins
    FONTCONFIG_FILE=${GLOKSON_AARCH64_FONTCONFIG_FILE})
find_program(GLOKSON_ENV env REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${GLOKSON_ENV} ${glokson_emulator_env} ${CMAKE_CROSSCOMPILING_EMULATOR})
