#!/usr/bin/env bash
# Builds glokson2 for 64-bit Windows with MinGW-w64: Qt and libjpeg-turbo from Debian's own
# sources (kept in a cache outside the clone), then the program, its tests and its zip and
# installer in build-win/.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck source=scripts/lib/private-apt.sh
source "$root/scripts/lib/private-apt.sh"
# shellcheck source=scripts/lib/jobs.sh
source "$root/scripts/lib/jobs.sh"
# shellcheck source=scripts/lib/wine.sh
source "$root/scripts/lib/wine.sh"

fail() {
  echo "build-windows: $*" >&2
  exit 1
}

build="${GLOKSON_WIN_BUILD:-$root/build-win}"
cache="$(cache_dir)"
toolchain="$root/cmake/x86_64-w64-mingw32.cmake"
multiarch="$(gcc -print-multiarch)"
host_cmake="/usr/lib/$multiarch/cmake"
jobs="$(build_jobs)"
# Qt's own build is the long part of a fresh run; it may use every core.
qt_jobs="${GLOKSON_QT_JOBS:-$(nproc)}"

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

# A cache entry's name carries the versions and a digest of everything that shapes it, so a
# change of any makes a new entry and an unchanged one is reused.
cache_key() {
  local name="$1" version="$2"
  shift 2
  local digest
  digest="$(printf '%s\n' "$version" "$mingw_version" "$@" | cat - "$toolchain" "$root/cmake/host-paths.cmake" |
    sha256sum | cut -c1-12)"
  echo "$name-${version//[^A-Za-z0-9.+-]/_}-$digest"
}

# Fetches source package $1 at version $2 into folder $3 through the private APT configuration.
fetch_source() {
  local package="$1" version="$2" into="$3" apt="$cache/apt-source" lock
  mkdir -p "$into" "$cache"
  exec {lock}>"$apt.lock"
  flock "$lock"
  # The source lists are read again when half a day old.
  if [[ ! -f "$apt/apt.conf" ]] || [[ -z "$(find "$apt/state/lists" -maxdepth 1 -name '*Sources*' -mmin -720 2>/dev/null)" ]]; then
    private_apt_init "$apt" "$(dpkg --print-architecture)" deb-src ||
      fail "could not read Debian's source lists"
  fi
  # Qt's host tools come from the installed packages, so no other version will do.
  local offered
  offered="$(private_apt "$apt" apt-cache showsrc "$package" | sed -n 's/^Version: //p')"
  grep -qxF "$version" <<<"$offered" ||
    fail "Debian's archive no longer offers the source of $package $version, the version installed here (it offers: $(tr "\n" " " <<<"$offered")); upgrade the host's packages (apt-get upgrade) and run again"
  (cd "$into" && private_apt "$apt" apt-get source -qq "$package=$version") ||
    fail "could not fetch the source of $package $version"
  exec {lock}>&-
}

# Runs the build of one cached entry unless it is complete; two runs at once wait for each other.
# $1 entry name, $2 function that builds into $3 (its install prefix) using work folder $4.
cached_build() {
  local entry="$1" builder="$2" prefix="$cache/$1"
  mkdir -p "$cache"
  exec {lock}>"$cache/$entry.lock"
  flock "$lock"
  if [[ ! -f "$prefix/.complete" ]]; then
    echo "== building $entry (not in $cache)"
    rm -rf "$prefix" "$cache/$entry.work"
    mkdir -p "$cache/$entry.work"
    "$builder" "$prefix" "$cache/$entry.work"
    rm -rf "$cache/$entry.work"
    date -u +%FT%TZ >"$prefix/.complete"
  else
    echo "== reusing $prefix"
  fi
  flock -u "$lock"
  exec {lock}>&-
}

build_jpeg() {
  local prefix="$1" work="$2" src
  fetch_source libjpeg-turbo "$jpeg_version" "$work/src"
  src="$(find "$work/src" -mindepth 1 -maxdepth 1 -type d | head -n1)"
  cmake -S "$src" -B "$work/build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_INSTALL_PREFIX="$prefix" -Wno-dev "${jpeg_options[@]}" >"$work/configure.log" 2>&1 ||
    fail "libjpeg-turbo did not configure: see $work/configure.log"
  cmake --build "$work/build" -j "$qt_jobs" >/dev/null
  cmake --install "$work/build" >/dev/null
}

build_qt() {
  local prefix="$1" work="$2" src start
  start="$SECONDS"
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
  echo "   Qt built and installed in $((SECONDS - start)) s"
}

private_apt_available ||
  fail "this machine's APT sources are not Debian's; Qt for Windows is built from Debian's source packages"

jpeg_entry="$(cache_key libjpeg-turbo-win64 "$jpeg_version" "${jpeg_options[@]}")"
qt_entry="$(cache_key qtbase-win64 "$qt_version" "${qt_options[@]}")"
cached_build "$jpeg_entry" build_jpeg
cached_build "$qt_entry" build_qt
jpeg_prefix="$cache/$jpeg_entry"
qt_prefix="$cache/$qt_entry"

[[ "${1:-}" == --deps-only ]] && exit 0

# The MinGW runtime DLLs the compiler links against; tests find them through WINEPATH and the
# packages ship them.
runtime_dirs=()
for dll in libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll; do
  found="$(x86_64-w64-mingw32-g++-posix -print-file-name="$dll")"
  [[ "$found" == /* && -f "$found" ]] || fail "the MinGW runtime lacks $dll"
  runtime_dirs+=("$(dirname "$found")")
done

# The test prefix: the Windows user's environment carries what Qt Test needs under Wine.
test_wine="$build/wine/tests"
prepare_test_prefix() (
  wine_environment "$test_wine"
  [[ -f "$test_wine/ready" ]] && exit 0
  echo "-- making the Wine prefix for the tests"
  wine_prefix_init
  # The offscreen platform on Windows reads font files from one folder, not the system's list.
  rm -rf "$test_wine/fonts"
  mkdir -p "$test_wine/fonts"
  find /usr/share/fonts/truetype -name '*.ttf' -exec ln -sf -t "$test_wine/fonts" {} +
  # Without a console Qt would write its messages to the debugger, where no one reads them.
  wine_user_env QT_FORCE_STDERR_LOGGING 1
  wine_user_env QT_QPA_FONTDIR "$(wine_path "$test_wine/fonts")"
  wineserver -w
  touch "$test_wine/ready"
)
prepare_test_prefix
{
  printf '%s;' "$(wine_path "$qt_prefix/bin")"
  for dir in "${runtime_dirs[@]}"; do printf '%s;' "$(wine_path "$dir")"; done
} >"$test_wine/winepath"

echo "== building glokson2 for Windows in $build/build"
# CMake remembers where it found Qt; another cache entry means configuring afresh.
if [[ "$(cat "$build/build/.glokson-prefixes" 2>/dev/null)" != "$qt_prefix;$jpeg_prefix" ]]; then
  rm -f "$build/build/CMakeCache.txt"
fi
cmake -S "$root" -B "$build/build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_PREFIX_PATH="$qt_prefix;$jpeg_prefix" \
  -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR="$host_cmake" \
  -DGLOKSON_GTEST_SOURCE_DIR=/usr/src/googletest \
  -DGLOKSON_WINE_RUNNER="$root/scripts/lib/wine-run.sh;$test_wine"
echo "$qt_prefix;$jpeg_prefix" >"$build/build/.glokson-prefixes"
cmake --build "$build/build" -j "$jobs"

echo "== packaging"
rm -rf "$build/package"
cpack --config "$build/build/CPackConfig.cmake" -B "$build/package"
rm -rf "$build/package/_CPack_Packages"
ls -l "$build/package"
