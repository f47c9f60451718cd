#!/usr/bin/env bash
# Stage: checks this PC's Debian package (made by the package-build stage) as it ships: its
# contents, metadata and lintian. It is installed, run and purged in the clean-install stage's
# Debian trees, never on this machine.
set -euo pipefail
root="${GLOKSON_SOURCE_DIR:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}"
# shellcheck source=../lib/common.sh
source "$root/scripts/lib/common.sh"
build="$root/build-pkg"
make_work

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

# The metadata that ships must pass the desktop's own checkers.
dpkg-deb -x "$deb" "$work/root"
for path in usr/bin/glokson2 usr/share/applications/glokson2.desktop \
  usr/share/icons/hicolor/{32x32,64x64,128x128,256x256}/apps/glokson2.png \
  usr/share/man/{,ru/}man1/glokson2.1.gz; do
  [[ -f "$work/root/$path" ]] || fail "the package lacks /$path"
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
echo "-- the package is installed, run and purged in the clean-install stage's trees, not here"
