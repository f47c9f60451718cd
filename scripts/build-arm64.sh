#!/usr/bin/env bash
# Makes the Raspberry Pi (ARM64) build on a PC: a sysroot of Debian's arm64 libraries, then the
# program and its tests cross-built in build-arm64/ and build-arm64/package/glokson2_<version>_arm64.deb
# (the arm64 workflow preset). With --deps-only it stops once the sysroot is there.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build-arm64"
# shellcheck source=lib/private-apt.sh
source "$root/scripts/lib/private-apt.sh"
# shellcheck source=lib/arm64-sysroot.sh
source "$root/scripts/lib/arm64-sysroot.sh"

"$root/scripts/install-deps.sh"

echo "-- ARM64 sysroot"
arm64_sysroot_ensure "$root/scripts/debian-packages.txt"

# A build folder from another toolchain (the earlier logic-only one) cannot be switched over.
if [[ -f "$build/CMakeCache.txt" ]] &&
  ! grep -qxF "CMAKE_TOOLCHAIN_FILE:FILEPATH=$root/cmake/aarch64-linux-gnu-sysroot.cmake" "$build/CMakeCache.txt"; then
  rm -rf "$build"
fi
mkdir -p "$build"
ln -sfn "$arm64_sysroot" "$build/sysroot"

# The emulated programs' fontconfig: the sysroot's fonts and rules, and a cache of the build's
# own (the sysroot's configuration would write the host's caches).
mkdir -p "$build/fontconfig/cache"
cat >"$build/fontconfig/fonts.conf" <<XML
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <dir>$build/sysroot/usr/share/fonts</dir>
  <cachedir>$build/fontconfig/cache</cachedir>
  <include ignore_missing="yes">$build/sysroot/etc/fonts/conf.d</include>
</fontconfig>
XML
[[ "${1:-}" == --deps-only ]] && exit 0

echo "-- building and packaging"
cd "$root"
cmake --workflow --preset arm64
rm -rf "$build/package/_CPack_Packages"
ls -l "$build/package"/*.deb
