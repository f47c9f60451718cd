#!/usr/bin/env bash
# Stage: the packages installed as a school administrator would, on bare Debian 12 and Debian 13
# trees of the PC's architecture (Debian 12's left out on a Debian 13 PC, whose package needs
# Debian 13) and a Debian 13 arm64 tree: apt brings what they need, the
# program runs as an unprivileged user on an X server outside the tree, the installed metadata
# passes that Debian's own checkers, and a purge leaves nothing of the package.
set -euo pipefail
root="${GLOKSON_SOURCE_DIR:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}"
# shellcheck source=../lib/session.sh
source "$root/scripts/lib/session.sh"
# shellcheck source=../lib/package-tree.sh
source "$root/scripts/lib/package-tree.sh"
title='Глоксон №2'
pc_arch="$(dpkg --print-architecture)"
# Each tree with the package it installs: the PC's or the arm64 one.
trees=("bookworm $pc_arch pc" "trixie $pc_arch pc" "trixie arm64 arm64")
# Which of the two packages are installed; the stages-debian13 test preset names the PC's alone,
# as that run builds no arm64 package.
packages=" ${GLOKSON_CLEAN_INSTALL_PACKAGES:-pc arm64} "
# Debian's releases, oldest first: a package needs at least the library versions of the release
# it was made on, so one made on Debian 13 cannot install on Debian 12.
releases=(bookworm trixie)
declare -A number=([bookworm]=12 [trixie]=13)
host_suite="$(. /etc/os-release && echo "${VERSION_CODENAME:-}")"
older_than_host() {
  local release
  for release in "${releases[@]}"; do
    [[ "$release" == "$host_suite" ]] && return 1
    [[ "$release" == "$1" ]] && return 0
  done
  return 1
}

# No other stage installs the package, so a skip here says that nothing did.
[[ "$(id -u)" == 0 ]] || skip "no install check ran: making Debian trees needs root"
private_apt_available || skip "no install check ran: this machine's APT sources are not Debian's"
command -v mmdebstrap >/dev/null || skip "no install check ran: mmdebstrap is not installed (scripts/install-deps.sh)"
make_work

# The packages, made by the package-build stage (the PC's) and the arm64 stage.
declare -A build=([$pc_arch]="$root/build-pkg" [arm64]="$root/build-arm64")
declare -A deb
name="$(cpack_setting "${build[$pc_arch]}" CPACK_PACKAGE_NAME)"
version="$(cpack_setting "${build[$pc_arch]}" CPACK_PACKAGE_VERSION)"
[[ -n "$name" && -n "$version" ]] || fail "build-pkg has no CPack configuration (the package-build stage makes it)"
active_trees=()
for entry in "${trees[@]}"; do
  read -r suite arch package <<<"$entry"
  if [[ "$packages" != *" $package "* ]]; then
    echo "-- the Debian $suite $arch tree is left out: GLOKSON_CLEAN_INSTALL_PACKAGES names only$packages"
    continue
  fi
  if older_than_host "$suite"; then
    echo "-- the Debian $suite $arch tree is left out: a package made on Debian ${number[$host_suite]}" \
      "needs its libraries ($(dpkg-deb -f "$(deb_file "${build[$arch]}" "$arch")" Depends | grep -Eo 'libqt6core[^,]*'))"
    continue
  fi
  if ! why="$(debian_tree_foreign_ok "$arch")"; then
    [[ "${CI:-}" == true ]] && fail "the Debian $suite $arch tree cannot run here, and CI must run every tree: $why"
    echo "-- the Debian $suite $arch tree is left out: $why"
    continue
  fi
  active_trees+=("$suite $arch")
  [[ -n "${deb[$arch]:-}" ]] && continue
  deb[$arch]="$(deb_file "${build[$arch]}" "$arch")"
  [[ -f "${deb[$arch]}" ]] || fail "no ${deb[$arch]} (the package-build and arm64 stages make them)"
  [[ "$(dpkg-deb -f "${deb[$arch]}" Version)" == "$version" ]] ||
    fail "$(basename "${deb[$arch]}") holds version $(dpkg-deb -f "${deb[$arch]}" Version), the build says $version"
done

started=$SECONDS
echo "-- the trees, the package installed with apt"
((${#active_trees[@]} > 0)) || fail "no install check ran: no tree is left to install into"
prepare_pids=() piuparts_pids=()
for entry in "${active_trees[@]}"; do
  read -r suite arch <<<"$entry"
  package_tree_prepare "$work/$suite-$arch" "$suite" "$arch" "${deb[$arch]}" &
  prepare_pids+=($!)
  # Emulated, piuparts' many dpkg runs would take longer than the whole stage.
  if [[ "$arch" == "$pc_arch" ]]; then
    package_tree_piuparts "$work/piuparts-$suite" "$suite" "${deb[$arch]}" &
    piuparts_pids+=($!)
  fi
done
for pid in "${prepare_pids[@]}"; do wait "$pid" || exit 1; done
echo "-- all trees ready after $((SECONDS - started)) s"

SESSION_FAILURE_SHOT="${build[$pc_arch]}/clean-install-failure.png"
session_start --wm jwm
# An emulated program takes long to show its window.
SESSION_WAIT=90
for entry in "${active_trees[@]}"; do
  read -r suite arch <<<"$entry"
  tree="$suite-$arch"
  echo "-- $tree: the installed program as the pupil, in ru_RU.UTF-8"
  session_run "$work/$tree-app.log" debian_tree_exec "$work/$tree" \
    setpriv --reuid=1000 --regid=1000 --init-groups \
    env -i HOME=/home/pupil USER=pupil LOGNAME=pupil PATH=/usr/bin:/bin DISPLAY="$DISPLAY" \
    XDG_RUNTIME_DIR=/run/user/1000 LANG=ru_RU.UTF-8 /usr/bin/glokson2
  app="$session_pid"
  started=$SECONDS
  wid="$(find_window "$app" "$title")" || fail "$tree: the program showed no window: $(session_log "$app")"
  printf -- '-- %s: window 0x%x "%s" after %d s\n' "$tree" "$wid" "$title" "$((SECONDS - started))"
  # No window has an icon of its own: the title bar shows the program's 32-pixel one.
  xprop -id "$wid" _NET_WM_ICON | grep -q 'Icon (32 x 32)' ||
    fail "$tree: the window does not carry the program's 32 x 32 icon"
  expect_device_case "$wid" "93 1"
  SESSION_WAIT=30 close_expecting_success "$app" "$wid"
done

# The installed metadata through that Debian's own checkers, then the purge.
finish() {
  local tree="$1" arch="$2" tools="desktop-file-utils appstream" checked="desktop entry and metainfo"
  # Only the package's own files: the fonts it depends on bring metainfo of their own.
  local checks='mapfile -t desktop < <(grep -E "^/usr/share/applications/.*\.desktop$" /root/files)
    mapfile -t metainfo < <(grep -E "^/usr/share/metainfo/.*\.xml$" /root/files)
    ((${#desktop[@]} == 1 && ${#metainfo[@]} == 1)) || { echo "expected one desktop entry and one metainfo file"; exit 1; }
    desktop-file-validate "${desktop[0]}"
    appstreamcli validate --no-net "${metainfo[0]}"'
  # The teacher's manual page is the Russian one, found by man's own search; the English one
  # stays the page for every other language. The pages are the same in either architecture's
  # package, and man-db is slow emulated.
  if [[ "$arch" == "$pc_arch" ]]; then
    tools+=" man-db" checked+=", the manual page by language"
    checks+='
    for case in "ru:/usr/share/man/ru/man1/glokson2.1.gz:ОПИСАНИЕ" "C:/usr/share/man/man1/glokson2.1.gz:DESCRIPTION"; do
      IFS=: read -r language page heading <<<"$case"
      found="$(man -L "$language" -w glokson2)"
      [[ "$found" == "$page" ]] || { echo "man -L $language glokson2 shows $found, not $page"; exit 1; }
      MANWIDTH=80 man -L "$language" glokson2 | grep -qx "$heading" || { echo "man -L $language glokson2 has no $heading"; exit 1; }
    done'
  fi
  package_tree_do "$work/$tree" "apt-get install -y -qq --no-install-recommends $tools >/dev/null
    $checks"
  install -m 0755 "$root/scripts/lib/purge-check.sh" "$work/$tree/tmp/purge-check.sh"
  package_tree_do "$work/$tree" "name=$name"'
    apt-get remove --purge -y "$name"
    bash /tmp/purge-check.sh "$name" /root/files'
  echo "-- $tree: $checked valid; $(tail -n1 "$work/$tree.log")"
}
finish_pids=()
for entry in "${active_trees[@]}"; do
  read -r suite arch <<<"$entry"
  finish "$suite-$arch" "$arch" &
  finish_pids+=($!)
done
for pid in "${finish_pids[@]}" "${piuparts_pids[@]}"; do wait "$pid" || exit 1; done
echo "-- clean installs passed on: ${active_trees[*]} (${SECONDS} s)"
