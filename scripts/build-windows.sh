#!/usr/bin/env bash
# Builds glokson2 for 64-bit Windows with MinGW-w64: Qt and libjpeg-turbo from Debian's own
# sources (kept in a cache outside the clone), then the program, its tests and its zip and
# installers (NSIS's and the MSI) in build-win/.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck source=lib/private-apt.sh
source "$root/scripts/lib/private-apt.sh"
# shellcheck source=lib/msitools.sh
source "$root/scripts/lib/msitools.sh"

build="$root/build-win"
cache="$(cache_dir)"
toolchain="$root/cmake/x86_64-w64-mingw32.cmake"
# Qt's own build is the long part of a fresh run.
qt_jobs="${GLOKSON_QT_JOBS:-$(build_jobs)}"

# The version of the source package an installed package was built from (a binary-only
# rebuild adds a suffix that the source does not have).
installed_version() {
  dpkg-query -W -f='${source:Version}' "$1" 2>/dev/null || fail "$1 is not installed (scripts/install-deps.sh)"
}
qt_version="$(installed_version qt6-base-dev)"
jpeg_version="$(installed_version libjpeg62-turbo-dev)"
# The compiler's own version (its source package's names only the packaging).
mingw_version="$(dpkg-query -W -f='${Version}' g++-mingw-w64-x86-64-posix 2>/dev/null)" ||
  fail "g++-mingw-w64-x86-64-posix is not installed (scripts/install-deps.sh)"

# Only what the program and its tests use; everything else would only lengthen the build.
qt_options=(
  -DBUILD_SHARED_LIBS=ON -DCMAKE_BUILD_TYPE=Release
  -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF
  -DFEATURE_opengl=OFF -DFEATURE_dynamicgl=OFF -DFEATURE_vulkan=OFF -DFEATURE_icu=OFF -DFEATURE_network=OFF
  -DFEATURE_sql=OFF -DFEATURE_dbus=OFF -DFEATURE_printsupport=OFF -DFEATURE_concurrent=OFF
  -DFEATURE_xml=OFF -DFEATURE_jpeg=OFF -DFEATURE_gif=OFF -DFEATURE_testlib=ON
  -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_png=OFF
  -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_freetype=OFF -DFEATURE_freetype=ON
  # Debian's source has no wintab headers.
  -DFEATURE_tabletevent=OFF
  # qwindows.dll needs Direct2D itself in 6.4; only its 1.1 extras can go.
  -DFEATURE_direct2d1_1=OFF
)
jpeg_options=(
  -DCMAKE_BUILD_TYPE=Release -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF
  -DWITH_TURBOJPEG=OFF -DWITH_JPEG8=OFF
)

# What an entry keeps besides the build: the licence texts of its source package (notices/),
# gathered by this script and by qt-notices.py. Entries made before they were kept lack them.
notices_collector="$root/scripts/lib/qt-notices.py"
notices_layout="notices/<source package>/ with source.txt, copyright.txt and the upstream licences"

# A cache entry's name carries the versions and a digest of everything that shapes it, so a
# change of any makes a new entry and an unchanged one is reused.
cache_key() {
  local name="$1" version="$2"
  shift 2
  local digest
  digest="$(printf '%s\n' "$version" "$mingw_version" "$notices_layout" "$@" |
    cat - "$toolchain" "$root/cmake/host-paths.cmake" "$notices_collector" | sha256sum | cut -c1-12)"
  echo "$name-${version//[^A-Za-z0-9.+-]/_}-$digest"
}

# Fetches source package $1 at version $2 into folder $3 through the private APT configuration.
fetch_source() {
  local package="$1" version="$2" into="$3" apt
  mkdir -p "$into"
  private_apt_cached deb-src || fail "could not read Debian's source lists"
  apt="$private_apt_dir"
  # Qt's host tools come from the installed packages, so no other version will do.
  local offered
  offered="$(private_apt "$apt" apt-cache showsrc "$package" | sed -n 's/^Version: //p')"
  grep -qxF "$version" <<<"$offered" ||
    fail "Debian's archive no longer offers the source of $package $version, the version installed here (it offers: $(tr "\n" " " <<<"$offered")); upgrade the host's packages (apt-get upgrade) and run again"
  (cd "$into" && private_apt "$apt" apt-get source -qq "$package=$version") ||
    fail "could not fetch the source of $package $version"
  exec {private_apt_lock}>&-
}

# Keeps in prefix $1 what the Windows packages must carry of source package $3 (version $4,
# unpacked in $2): Debian's copyright file, the upstream licence files given after it, and where
# it came from, in $1/notices/$3. The unpacked source is deleted after the build.
keep_notices() {
  local src="$2" package="$3" version="$4" notices="$1/notices/$3" file name
  shift 4
  mkdir -p "$notices"
  cp "$src/debian/copyright" "$notices/copyright.txt"
  for file in "$@"; do
    [[ -f "$src/$file" ]] || fail "$package $version has no $file"
    name="${file##*/}"
    [[ "$name" == *.txt ]] || name="$name.txt"
    cp "$src/$file" "$notices/$name"
  done
  # The upstream version is the Debian version without its epoch, revision and repack suffix.
  local upstream="${version#*:}"
  upstream="${upstream%-*}"
  upstream="${upstream%+dfsg*}"
  printf 'Source: %s\nVersion: %s\nUpstream-Version: %s\n' "$package" "$version" "$upstream" >"$notices/source.txt"
}

# Each builds into install prefix $1, by way of a work folder beside it.
build_jpeg() {
  local prefix="$1" work="$1.work" src
  rm -rf "$work"
  fetch_source libjpeg-turbo "$jpeg_version" "$work/src"
  src="$(find "$work/src" -mindepth 1 -maxdepth 1 -type d | head -n1)"
  cmake -S "$src" -B "$work/build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_INSTALL_PREFIX="$prefix" -Wno-dev "${jpeg_options[@]}" >"$work/configure.log" 2>&1 ||
    fail "libjpeg-turbo did not configure: see $work/configure.log"
  cmake --build "$work/build" -j "$qt_jobs" >/dev/null
  cmake --install "$work/build" >/dev/null
  keep_notices "$prefix" "$src" libjpeg-turbo "$jpeg_version" LICENSE.md README.ijg
  rm -rf "$work"
}

build_qt() {
  local prefix="$1" work="$1.work" src start
  start="$SECONDS"
  rm -rf "$work"
  fetch_source qt6-base "$qt_version" "$work/src"
  src="$(find "$work/src" -mindepth 1 -maxdepth 1 -type d | head -n1)"
  # Debian's moc, rcc and uic serve as host tools; the target Qt must be the same version.
  cmake -S "$src" -B "$work/build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DQT_QMAKE_TARGET_MKSPEC=win32-g++ "${qt_options[@]}" >"$work/configure.log" ||
    fail "Qt did not configure: see $work/configure.log"
  echo "   Qt configured in $((SECONDS - start)) s; building with $qt_jobs jobs"
  cmake --build "$work/build" -j "$qt_jobs" >"$work/build.log" ||
    fail "Qt did not build: see $work/build.log"
  cmake --install "$work/build" --strip >"$work/install.log" 2>&1
  local licences=()
  mapfile -t licences < <(cd "$src" && find LICENSES -name '*.txt' | sort)
  ((${#licences[@]} > 0)) || fail "Qt's source has no LICENSES folder"
  keep_notices "$prefix" "$src" qt6-base "$qt_version" "${licences[@]}"
  python3 "$notices_collector" "$src" "$work/build" "$prefix/notices/qt6-base/3rdparty" ||
    fail "could not gather the licences of what Qt's DLLs carry"
  echo "   Qt built and installed in $((SECONDS - start)) s"
  rm -rf "$work"
}

private_apt_available ||
  fail "this machine's APT sources are not Debian's; Qt for Windows is built from Debian's source packages"

jpeg_entry="$(cache_key libjpeg-turbo-win64 "$jpeg_version" "${jpeg_options[@]}")"
qt_entry="$(cache_key qtbase-win64 "$qt_version" "${qt_options[@]}")"
cache_entry "$cache/$jpeg_entry" build_jpeg
cache_entry "$cache/$qt_entry" build_qt

# The windows preset finds them through these links. CMake remembers what it found there, so
# another entry means configuring afresh.
mkdir -p "$build"
if [[ "$(readlink "$build/qt" 2>/dev/null)" != "$cache/$qt_entry" ||
  "$(readlink "$build/jpeg" 2>/dev/null)" != "$cache/$jpeg_entry" ]]; then
  rm -f "$build/build/CMakeCache.txt"
fi
ln -sfn "$cache/$qt_entry" "$build/qt"
ln -sfn "$cache/$jpeg_entry" "$build/jpeg"
[[ "${1:-}" == --deps-only ]] && exit 0

echo "== building glokson2 for Windows in $build/build"
cd "$root"
# wixl makes the MSI; the configure step finds it on the path.
msitools="$(msitools_bin)" || fail "no msitools and wixl (scripts/install-deps.sh installs them)"
PATH="$msitools:$PATH"
# CPack strips the program once for each package, and MinGW's strip stamps the time into it: at
# one time, the zip and both installers hold the same program.
SOURCE_DATE_EPOCH="${SOURCE_DATE_EPOCH:-$(git -C "$root" log -1 --format=%ct 2>/dev/null || echo 0)}"
export SOURCE_DATE_EPOCH
cmake --workflow --preset windows
# CPack leaves its staging and the External generator its metadata.
rm -rf "$build/package/_CPack_Packages" "$build/package"/*.json
ls -l "$build/package"
