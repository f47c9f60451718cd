#!/usr/bin/env bash
# Stage: the PC's package installed with apt on a Debian 13 tree, then driven there with that
# Debian's Qt 6.8 under its own weston and labwc, each nested on Xvfb: the desktop stage's weston
# and labwc parts, run inside the tree with the tree's own compositors and tools.
# GLOKSON_DESKTOP_SHOTS=DIR keeps the title bars' screenshots, as in the desktop stage.
set -euo pipefail
root="${GLOKSON_SOURCE_DIR:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}"
# shellcheck source=../lib/package-tree.sh
source "$root/scripts/lib/package-tree.sh"
# What the desktop stage's parts use, from Debian 13, added by apt to clean-install's tree.
packages=(xvfb xdotool x11-utils wmctrl weston labwc xwayland qt6-wayland python3-pyatspi
  at-spi2-core dbus-daemon)
shots="${GLOKSON_DESKTOP_SHOTS:-}"
if [[ -n "$shots" ]]; then
  shots="$(realpath -m "$shots")"
  packages+=(imagemagick)
fi

package_tree_stage_start trixie
started=$SECONDS
package_tree_prepare "$tree" trixie "$arch" "$deb"
package_tree_do "$tree" "apt-get install -y -qq --no-install-recommends ${packages[*]} >/dev/null"
debian_tree_run "$tree" dpkg-query -W -f='-- in the tree: Qt ${Version}, ' libqt6gui6
debian_tree_run "$tree" dpkg-query -W -f='weston ${Version}, labwc ' weston
debian_tree_run "$tree" dpkg-query -W -f='${Version}\n' labwc

# The desktop stage's scripts, run on the tree's own programs.
package_tree_copy_scripts "$tree"
[[ -z "$shots" ]] || mkdir -p "$tree/root/shots"
status=0
(debian_tree_exec "$tree" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
  GLOKSON_DESKTOP_PARTS="weston labwc" ${shots:+GLOKSON_DESKTOP_SHOTS=/root/shots} \
  /root/glokson2/scripts/stages/desktop.sh /usr/bin/glokson2) || status=$?
if [[ -n "$shots" ]]; then
  mkdir -p "$shots"
  find "$tree/root/shots" -name '*.png' -exec cp -t "$shots" {} +
fi
# A part the tree lacks a tool for skips; here every tool was installed, so that is a failure too.
((status == 0)) || fail "the weston and labwc parts failed in the Debian 13 tree (status $status)"
echo "-- weston and labwc with Debian 13's Qt passed ($((SECONDS - started)) s)"
