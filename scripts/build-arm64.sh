#!/usr/bin/env bash
# Makes the Raspberry Pi (ARM64) build on a PC: a sysroot of Debian's arm64 libraries, the
# program and its tests cross-built in build-arm64/, and build-arm64/package/glokson2_<version>_arm64.deb.
# shellcheck source-path=SCRIPTDIR
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build-arm64"
toolchain="$root/cmake/aarch64-linux-gnu-sysroot.cmake"
# shellcheck source=lib/jobs.sh
source "$root/scripts/lib/jobs.sh"
# shellcheck source=lib/private-apt.sh
source "$root/scripts/lib/private-apt.sh"
# shellcheck source=lib/arm64-sysroot.sh
source "$root/scripts/lib/arm64-sysroot.sh"
jobs="$(build_jobs)"

"$root/scripts/install-deps.sh"

echo "-- ARM64 sysroot"
arm64_sysroot_ensure "$root/scripts/debian-packages.txt"
echo "-- $arm64_sysroot"

# A build folder from another toolchain (the earlier logic-only one) cannot be switched over.
if [[ -f "$build/CMakeCache.txt" ]] &&
  ! grep -qxF "CMAKE_TOOLCHAIN_FILE:FILEPATH=$toolchain" "$build/CMakeCache.txt"; then
  rm -rf "$build"
fi
mkdir -p "$build"
ln -sfn "$arm64_sysroot" "$build/sysroot"

# The emulated programs' fontconfig: the sysroot's fonts and rules, and a cache of the build's
# own (the sysroot's configuration would write the host's caches).
mkdir -p "$build/fontconfig/cache"
cat >"$build/fontconfig/fonts.conf" <<EOF
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <dir>$build/sysroot/usr/share/fonts</dir>
  <cachedir>$build/fontconfig/cache</cachedir>
  <include ignore_missing="yes">$build/sysroot/etc/fonts/conf.d</include>
</fontconfig>
EOF

echo "-- building"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DGLOKSON_AARCH64_SYSROOT="$build/sysroot" \
  -DGLOKSON_AARCH64_FONTCONFIG_FILE="$build/fontconfig/fonts.conf" \
  -DGLOKSON_BUILD_TESTS=ON -DGLOKSON_GTEST_SOURCE_DIR=/usr/src/googletest
cmake --build "$build" -j "$jobs"

echo "-- packaging"
rm -rf "$build/package"
cpack --config "$build/CPackConfig.cmake" -B "$build/package"
rm -rf "$build/package/_CPack_Packages"
find "$build/package" -maxdepth 1 -name 'glokson2_*_arm64.deb'
