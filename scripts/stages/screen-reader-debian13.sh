#!/usr/bin/env bash
# Stage: the screen-reader stage's round on Debian 13's Orca, in a Debian 13 tree with the PC's
# package installed by apt, as a classroom installed today has it. SCREEN_READER_KEEP=DIR keeps
# the speech programs' logs, as in the screen-reader stage.
set -euo pipefail
root="${GLOKSON_SOURCE_DIR:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}"
# shellcheck source=../lib/package-tree.sh
source "$root/scripts/lib/package-tree.sh"
# What the screen-reader stage uses, from Debian 13; cached with the tree.
packages=(orca speech-dispatcher speech-dispatcher-espeak-ng espeak-ng dbus-daemon at-spi2-core
  xvfb jwm xdotool xclip x11-utils wmctrl)

package_tree_stage_start trixie
started=$SECONDS
package_tree_prepare "$tree" trixie "$arch" "$deb" "${packages[@]}"
debian_tree_run "$tree" dpkg-query -W -f='-- in the tree: Orca ${Version}, ' orca
debian_tree_run "$tree" dpkg-query -W -f='Qt ${Version}\n' libqt6gui6

# The screen-reader stage's script, copied in, run on the installed program; the version and the
# home page it hears in the About box are read from the settings of the build that made the package.
package_tree_copy_scripts "$tree"
mkdir -p "$tree/root/glokson2/build"
cp "$(dirname "$(dirname "$deb")")/CMakeCache.txt" "$tree/root/glokson2/build/"
status=0
(debian_tree_exec "$tree" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
  GLOKSON_PROGRAM=/usr/bin/glokson2 GLOKSON_BINARY_DIR=/root/glokson2/build \
  ${SCREEN_READER_WAIT:+SCREEN_READER_WAIT="$SCREEN_READER_WAIT"} \
  ${SCREEN_READER_KEEP:+SCREEN_READER_KEEP=/root/speech} \
  /root/glokson2/scripts/stages/screen-reader.sh) || status=$?
[[ -z "${SCREEN_READER_KEEP:-}" || ! -d "$tree/root/speech" ]] || cp -r "$tree/root/speech" "$SCREEN_READER_KEEP"
((status == 0)) || fail "the screen-reader round failed on Debian 13's Orca (status $status)"
echo "-- the screen-reader round passed on Debian 13's Orca ($((SECONDS - started)) s)"
