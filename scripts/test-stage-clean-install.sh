#!/usr/bin/env bash
# CI stage: the packages installed as a school administrator would, on bare Debian 12 amd64,
# Debian 13 amd64 and Debian 13 arm64 trees: apt brings what they need, the program runs as an
# unprivileged user on an X server outside the tree, the installed metadata passes Debian's
# own checkers, and a purge leaves nothing of the package.
# shellcheck source-path=SCRIPTDIR
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck source=lib/jobs.sh
source "$root/scripts/lib/jobs.sh"
# shellcheck source=lib/private-apt.sh
source "$root/scripts/lib/private-apt.sh"
# shellcheck source=lib/debian-tree.sh
source "$root/scripts/lib/debian-tree.sh"
jobs="$(build_jobs)"
title='Глоксон №2'
# The trees and the package each is given.
trees=("bookworm amd64" "trixie amd64" "trixie arm64")

fail() {
  if [[ -s "${work:-}/display" ]] && import -window root "$root/build-pkg/clean-install-failure.png" 2>/dev/null; then
    echo "clean-install stage: the screen at the failure is in build-pkg/clean-install-failure.png" >&2
  fi
  echo "clean-install stage: $*" >&2
  exit 1
}
# Where this machine cannot do it at all; CI's can, so there it is a failure.
skip() {
  [[ "${CI:-}" == true ]] && fail "$*"
  echo "clean-install stage: skipped: $*"
  exit 0
}

[[ "$(id -u)" == 0 ]] || skip "making Debian trees needs root"
private_apt_available || skip "this machine's APT sources are not Debian's"

# shellcheck source=lib/x-session.sh
source "$root/scripts/lib/x-session.sh"
work="$(mktemp -d "${TMPDIR:-/var/tmp}/glokson-clean-install.XXXXXX")"
pids=()
app=""
app_reaped=1
cleanup() {
  ((app_reaped)) || pids+=("$app")
  stop_pids
  wait
  rm -rf "$work"
}
trap cleanup EXIT
trap "exit 130" INT TERM

# The packages: the PC's made as the package stage makes it, the ARM64 one by build-arm64.sh
# (the ARM64 stage before this one has built it).
echo "-- the packages"
cmake -S "$root" -B "$root/build-pkg" -G Ninja -DCMAKE_BUILD_TYPE=Release -DGLOKSON_BUILD_TESTS=OFF \
  -DGLOKSON_WERROR=ON >/dev/null
cmake --build "$root/build-pkg" -j "$jobs" --target glokson2
cpack --config "$root/build-pkg/CPackConfig.cmake" -B "$work/package-amd64" >/dev/null
declare -A deb
deb[amd64]="$(find "$work/package-amd64" -maxdepth 1 -name 'glokson2_*_amd64.deb')"
[[ -f "${deb[amd64]}" ]] || fail "cpack made no amd64 package"
active_trees=()
for spec in "${trees[@]}"; do
  read -r suite arch <<<"$spec"
  if ! why="$(debian_tree_foreign_ok "$arch")"; then
    echo "clean-install stage: the Debian ${suite} $arch tree is left out: $why"
    [[ "${CI:-}" == true ]] && fail "CI's machine must run every tree"
    continue
  fi
  active_trees+=("$spec")
done
for spec in "${active_trees[@]}"; do
  read -r _ arch <<<"$spec"
  [[ -n "${deb[$arch]:-}" ]] && continue
  arm_deb="$(find "$root/build-arm64/package" -maxdepth 1 -name "glokson2_*_$arch.deb" 2>/dev/null | head -n1)"
  if [[ ! -f "$arm_deb" ]]; then
    "$root/scripts/build-arm64.sh"
    arm_deb="$(find "$root/build-arm64/package" -maxdepth 1 -name "glokson2_*_$arch.deb" | head -n1)"
  fi
  [[ -f "$arm_deb" ]] || fail "no glokson2 package for $arch"
  deb[$arch]="$arm_deb"
done
version="$(dpkg-deb -f "${deb[amd64]}" Version)"

# In tree $1: runs the command line $2 with bash, its output in the log $work/<tree>.log.
in_tree() {
  debian_tree_run "$work/$1" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive \
    LANG=C.UTF-8 bash -euo pipefail -c "$2" >>"$work/$1.log" 2>&1 ||
    fail "in the $1 tree, '$2' failed: $(tail -n 30 "$work/$1.log")"
}

# A fresh tree with the package installed by apt from the archive, the Russian locale made and
# an unprivileged user; in the background, several at once.
prepare() {
  local name="$1" suite="$2" arch="$3" started=$SECONDS
  debian_tree_copy "$suite" "$arch" "$work/$name" locales >>"$work/$name.log" 2>&1 ||
    fail "could not make the Debian $suite $arch tree: $(tail -n 30 "$work/$name.log")"
  # Where apt's sandbox user may read it, as from a USB stick.
  install -m 0644 "${deb[$arch]}" "$work/$name/tmp/glokson2_${version}_$arch.deb"
  in_tree "$name" "apt-get update -qq && cd /tmp && apt-get install -y ./glokson2_${version}_$arch.deb"
  in_tree "$name" "dpkg-query -W -f='\${Version}' glokson2 >/root/installed-version && dpkg -L glokson2 >/root/files"
  [[ "$(cat "$work/$name/root/installed-version")" == "$version" ]] ||
    fail "in the $name tree glokson2 $version is not installed"
  in_tree "$name" "localedef -i ru_RU -f UTF-8 ru_RU.UTF-8 && useradd -m -u 1000 pupil &&
    install -d -m 0700 -o pupil -g pupil /run/user/1000"
  echo "-- $name: $(grep -Eo '[0-9]+ newly installed' "$work/$name.log" | head -n1) with the package, $((SECONDS - started)) s"
}

started=$SECONDS
echo "-- the trees, the package installed with apt"
prepare_pids=()
for spec in "${active_trees[@]}"; do
  read -r suite arch <<<"$spec"
  prepare "$suite-$arch" "$suite" "$arch" &
  prepare_pids+=($!)
done
for pid in "${prepare_pids[@]}"; do wait "$pid" || exit 1; done
echo "-- all trees ready after $((SECONDS - started)) s"

start_xvfb
start_jwm
keys() { xdotool key --clearmodifiers --delay 40 "$@"; }
type_text() { xdotool type --clearmodifiers --delay 40 -- "$1"; }
clipboard() { xclip -o -selection clipboard 2>/dev/null; }
clipboard_is() { [[ "$(clipboard)" == "$1" ]]; }
active() { [[ "$(xdotool getactivewindow 2>/dev/null)" == "$wid" ]]; }
# Copies the focused box's text and expects $2 there ($1 names the box).
expect_box() {
  keys ctrl+a ctrl+c
  wait_for 10 clipboard_is "$2" || fail "$1 shows '$(clipboard)', expected '$2'"
  echo "$1: $2"
}

# Runs the installed program of tree $1 as the pupil on this X server, in ru_RU.UTF-8, types
# 93 and 1, reads both outputs, and closes it through the window manager.
session() {
  local name="$1"
  # The first box read differs from the last one read before, so a copy that did not happen
  # cannot pass.
  debian_tree_exec "$work/$name" setpriv --reuid=1000 --regid=1000 --init-groups \
    env -i HOME=/home/pupil USER=pupil LOGNAME=pupil PATH=/usr/bin:/bin DISPLAY="$DISPLAY" \
    XDG_RUNTIME_DIR=/run/user/1000 LANG=ru_RU.UTF-8 /usr/bin/glokson2 >"$work/$name-app.log" 2>&1 &
  app=$!
  app_reaped=0
  local started=$SECONDS
  wid=""
  wait_for 90 find_window "$title" || fail "$name: no visible \"$title\" window within 90 s: $(cat "$work/$name-app.log")"
  printf -- '-- %s: window 0x%x "%s" after %d s\n' "$name" "$wid" "$title" "$((SECONDS - started))"
  wait_for 20 managed "$wid" || fail "$name: the window manager does not manage the window"
  xdotool windowactivate --sync "$wid" >/dev/null 2>&1 || true
  wait_for 20 active || fail "$name: the window did not become the active window"
  type_text 93
  keys Tab
  type_text 1
  keys Tab Tab Tab space
  keys shift+Tab
  expect_box "$name: 93, 1 → Выход 2" "9,64365076099296"
  keys shift+Tab
  expect_box "$name: 93, 1 → Выход 1" "2"
  close_expecting_success "$wid" 30
}
for spec in "${active_trees[@]}"; do
  read -r suite arch <<<"$spec"
  session "$suite-$arch"
done

# The installed metadata through that Debian's own checkers, then the purge.
finish() {
  local name="$1"
  # Only the package's own files: the fonts it depends on bring metainfo of their own.
  in_tree "$name" 'apt-get install -y -qq --no-install-recommends desktop-file-utils appstream >/dev/null
    mapfile -t desktop < <(grep -E "^/usr/share/applications/.*\.desktop$" /root/files)
    mapfile -t metainfo < <(grep -E "^/usr/share/metainfo/.*\.xml$" /root/files)
    ((${#desktop[@]} == 1 && ${#metainfo[@]} == 1)) || { echo "expected one desktop entry and one metainfo file"; exit 1; }
    desktop-file-validate "${desktop[0]}"
    appstreamcli validate --no-net "${metainfo[0]}"'
  in_tree "$name" 'apt-get remove --purge -y glokson2 &&
    if dpkg-query -W -f="\${db:Status-Status}" glokson2 2>/dev/null | grep -qv not-installed; then
      echo "dpkg still knows glokson2"; exit 1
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
    done </root/files
    if ((${#left[@]})); then echo "left behind after purge: ${left[*]}"; exit 1; fi
    echo "purged; none of its $(wc -l </root/files) paths is left"'
  echo "-- $name: desktop entry and metainfo valid; $(tail -n1 "$work/$name.log")"
}
finish_pids=()
for spec in "${active_trees[@]}"; do
  read -r suite arch <<<"$spec"
  finish "$suite-$arch" &
  finish_pids+=($!)
done
for pid in "${finish_pids[@]}"; do wait "$pid" || exit 1; done
echo "-- clean installs passed on: ${active_trees[*]} (${SECONDS} s)"
