#!/usr/bin/env bash
# Stage: checks this PC's Debian package (made by the package-build stage), installs it with apt,
# runs the installed program under Xvfb with a window manager, closes its window as a user
# would, then purges it and checks that nothing is left behind.
set -euo pipefail
root="${GLOKSON_SOURCE_DIR:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}"
# shellcheck source=../lib/session.sh
source "$root/scripts/lib/session.sh"
build="$root/build-pkg"
title='Глоксон №2'
export DEBIAN_FRONTEND=noninteractive
[[ "$(id -u)" == 0 ]] || skip "it installs the package with apt, which needs root"
make_work

name="$(cpack_setting "$build" CPACK_PACKAGE_NAME)"
version="$(cpack_setting "$build" CPACK_PACKAGE_VERSION)"
deb="$(deb_file "$build" "$(dpkg --print-architecture)")"
[[ -f "$deb" ]] || fail "no $deb (the package-build stage makes it)"
[[ "$(dpkg-deb -f "$deb" Version)" == "$version" ]] ||
  fail "$(basename "$deb") holds version $(dpkg-deb -f "$deb" Version), the build says $version"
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
  usr/share/icons/hicolor/{32x32,64x64,128x128,256x256}/apps/glokson2.png \
  usr/share/man/{,ru/}man1/glokson2.1.gz; do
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
# One install on the host at a time: other checkouts' stages install the same package. apt
# waits for dpkg's own lock too, rather than failing while another install runs.
apt=(apt-get -o DPkg::Lock::Timeout=600)
exec {host_lock}>/tmp/glokson-host-install.lock
flock "$host_lock"
# Removes the package if this stage installed it and has not removed it yet.
purge_ours() {
  ((installed_by_us)) && "${apt[@]}" remove --purge -y -qq "$name" >/dev/null 2>&1
  installed_by_us=0
}
installed_by_us=0
at_exit purge_ours
if dpkg-query -W -f='${db:Status-Status}' glokson2 2>/dev/null | grep -q installed; then
  "${apt[@]}" remove --purge -y -qq glokson2
fi
# apt takes a local file only with a path, and as root reads it without its sandbox user.
chmod 0644 "$deb"
(cd "$(dirname "$deb")" && "${apt[@]}" install -y "./$(basename "$deb")")
installed_by_us=1
[[ "$(dpkg-query -W -f='${Version}' glokson2)" == "$version" ]] || fail "glokson2 $version is not installed"
dpkg -L glokson2 >"$work/files"

# The teacher's manual page is the Russian one, found by man's own search; the English one stays
# the page for every other language.
for case in "ru:/usr/share/man/ru/man1/glokson2.1.gz:ОПИСАНИЕ" "C:/usr/share/man/man1/glokson2.1.gz:DESCRIPTION"; do
  IFS=: read -r language page heading <<<"$case"
  found="$(man -L "$language" -w glokson2)" || fail "man -L $language finds no glokson2 page"
  [[ "$found" == "$page" ]] || fail "man -L $language glokson2 shows $found, not $page"
  LC_ALL=C.UTF-8 MANWIDTH=80 man -L "$language" glokson2 | grep -qx "$heading" ||
    fail "man -L $language glokson2 has no $heading: $(LC_ALL=C.UTF-8 man -L "$language" glokson2 2>&1 | head -n 20)"
done
echo "-- man -L ru glokson2 shows the Russian page, man -L C the English one"

echo "-- running the installed program"
# A real window manager, so the close goes through it as a click on the close box would.
session_start --wm jwm
mkdir -p "$work/home"
session_run "$work/app.log" env HOME="$work/home" /usr/bin/glokson2
wid="$(find_window "$session_pid" "$title")" || fail "the program showed no window: $(cat "$work/app.log")"
printf -- '-- window 0x%x "%s"\n' "$wid" "$title"
# No window has an icon of its own: the title bar shows the program's 32-pixel one.
xprop -id "$wid" _NET_WM_ICON | grep -q 'Icon (32 x 32)' ||
  fail "the window does not carry the program's 32 x 32 icon"

close_expecting_success "$session_pid" "$wid"

echo "-- removing the package"
"${apt[@]}" remove --purge -y glokson2
installed_by_us=0
flock -u "$host_lock"
purged="$("$root/scripts/lib/purge-check.sh" glokson2 "$work/files" 2>&1)" || fail "$purged"
echo "-- $purged"
