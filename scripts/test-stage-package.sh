#!/usr/bin/env bash
# CI stage: builds the Debian package, installs it with apt, runs the installed program
# under Xvfb with a window manager, closes its window as a user would, then purges it
# and checks that nothing is left behind.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build-pkg"
out="$build/package"
# shellcheck source=lib/jobs.sh
source "$root/scripts/lib/jobs.sh"
jobs="$(build_jobs)"
title='Глоксон №2'
export DEBIAN_FRONTEND=noninteractive

fail() {
  echo "package stage: $*" >&2
  exit 1
}

# shellcheck source=lib/x-session.sh
source "$root/scripts/lib/x-session.sh"

work="$(mktemp -d)"
pids=()
app=""
app_reaped=1
installed_by_us=0
cleanup() {
  ((app_reaped)) || pids+=("$app")
  stop_pids
  if ((installed_by_us)); then
    apt-get remove --purge -y -qq glokson2 >/dev/null 2>&1 || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

echo "-- building the package"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DGLOKSON_BUILD_TESTS=OFF \
  -DGLOKSON_WERROR=ON
cmake --build "$build" -j "$jobs" --target glokson2
rm -rf "$out"
cpack --config "$build/CPackConfig.cmake" -B "$out"

arch="$(dpkg --print-architecture)"
mapfile -t debs < <(find "$out" -maxdepth 1 -name "glokson2_*_${arch}.deb")
((${#debs[@]} == 1)) || fail "expected one glokson2_<version>_${arch}.deb in $out, found ${#debs[@]}"
deb="${debs[0]}"
version="$(dpkg-deb -f "$deb" Version)"
[[ "$(basename "$deb")" == "glokson2_${version}_${arch}.deb" ]] ||
  fail "$(basename "$deb") does not carry the package's version $version"
echo "-- $(basename "$deb")"
dpkg-deb -I "$deb"
dpkg-deb -c "$deb"

# Qt's widget library must come from the binary's own links (shlibdeps), with a version.
depends="$(dpkg-deb -f "$deb" Depends)"
grep -Eq '(^|, )libqt6widgets6 \(>= [^)]+\)' <<<"$depends" ||
  fail "Depends lacks a computed libqt6widgets6 version: $depends"
grep -Eq '(^|, )libc6 \(>= [^)]+\)' <<<"$depends" ||
  fail "Depends lacks a computed libc6 version: $depends"

# The metadata that ships must pass the desktop's own checkers.
dpkg-deb -x "$deb" "$work/root"
for path in usr/bin/glokson2 usr/share/applications/glokson2.desktop \
  usr/share/icons/hicolor/{32x32,64x64,128x128,256x256}/apps/glokson2.png; do
  [[ -f "$work/root/$path" ]] || fail "the package lacks /$path"
done
for size in 32 64 128 256; do
  icon="$work/root/usr/share/icons/hicolor/${size}x${size}/apps/glokson2.png"
  file -b "$icon" | grep -q "PNG image data, $size x $size," ||
    fail "the ${size}x${size} icon is $(file -b "$icon")"
done
desktop-file-validate "$work/root/usr/share/applications/glokson2.desktop"
mapfile -t metainfo < <(find "$work/root/usr/share/metainfo" -name '*.metainfo.xml')
((${#metainfo[@]} == 1)) || fail "expected one metainfo file, found ${#metainfo[@]}"
appstreamcli validate --no-net "${metainfo[0]}"
grep -q "<release version=\"$version\"" "${metainfo[0]}" || fail "metainfo has no release $version"
zcat "$work/root/usr/share/doc/glokson2/changelog.gz" >"$work/changelog"
changelog="$(dpkg-parsechangelog -l "$work/changelog" -S Version)"
[[ "$changelog" == "$version" ]] || fail "the changelog's latest entry is $changelog, the package $version"

# Debian's own checker. The copyright file waits for the project's licence, which is not
# chosen yet; any other error or warning fails the stage.
echo "-- lintian"
lintian --fail-on error,warning --suppress-tags no-copyright-file "$deb" ||
  fail "lintian reports more than the missing copyright file"

echo "-- installing with apt"
if dpkg-query -W -f='${db:Status-Status}' glokson2 2>/dev/null | grep -q installed; then
  apt-get remove --purge -y -qq glokson2
fi
# apt takes a local file only with a path, and as root reads it without its sandbox user.
chmod 0644 "$deb"
(cd "$(dirname "$deb")" && apt-get install -y "./$(basename "$deb")")
installed_by_us=1
[[ "$(dpkg-query -W -f='${Version}' glokson2)" == "$version" ]] || fail "glokson2 $version is not installed"
dpkg -L glokson2 >"$work/files"

echo "-- running the installed program"
start_xvfb

# A real window manager, so the close goes through it as a click on the close box would.
start_jwm

HOME="$work/home" /usr/bin/glokson2 >"$work/app.log" 2>&1 &
app=$!
app_reaped=0
wid=""
wait_for 30 find_window "$title" || fail "no visible \"$title\" window within 30 s: $(cat "$work/app.log")"
printf -- '-- window 0x%x "%s"\n' "$wid" "$title"
wait_for 20 managed "$wid" || fail "the window manager does not manage the window"
# No window has an icon of its own: the title bar shows the program's 32-pixel one.
xprop -id "$wid" _NET_WM_ICON | grep -q 'Icon (32 x 32)' ||
  fail "the window does not carry the program's 32 x 32 icon"

close_expecting_success "$wid" 20

echo "-- removing the package"
apt-get remove --purge -y glokson2
installed_by_us=0
if dpkg-query -W -f='${db:Status-Status}' glokson2 2>/dev/null | grep -qv not-installed; then
  fail "dpkg still knows glokson2: $(dpkg-query -W -f='${db:Status-Status}' glokson2)"
fi
left=()
while IFS= read -r path; do
  [[ -e "$path" || -L "$path" ]] || continue
  # A directory that other packages share, or that holds their files, may stay.
  if [[ -d "$path" && ! -L "$path" ]]; then
    dpkg -S "$path" >/dev/null 2>&1 && continue
    [[ -n "$(ls -A "$path")" ]] && continue
  fi
  left+=("$path")
done <"$work/files"
((${#left[@]} == 0)) || fail "left behind after purge: ${left[*]}"
echo "-- purged; none of its $(wc -l <"$work/files") paths is left"
