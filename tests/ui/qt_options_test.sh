#!/usr/bin/env bash
# Starts the real program on an X display with Qt's own command-line options and shows that they
# change nothing: same title, same place and size, same pixels as a start without them.
# Usage: qt_options_test.sh PROGRAM
set -euo pipefail
program="$(realpath "${1:?usage: $0 PROGRAM}")"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"

fail() {
  echo "qt options: $*" >&2
  exit 1
}

work="$(mktemp -d)"
pids=()
app=""
stop_app() {
  [[ -n "$app" ]] || return 0
  kill "$app" 2>/dev/null || true
  wait "$app" 2>/dev/null || true
  app=""
}
cleanup() {
  stop_app
  stop_pids
  rm -rf "$work"
}
trap cleanup EXIT
trap "exit 130" INT TERM

# shellcheck source=../../scripts/lib/x-session.sh
source "$root/scripts/lib/x-session.sh"

# No window manager: the windows stay exactly where and how the program puts them.
start_xvfb -dpi 96
export LC_ALL=C.UTF-8 HOME="$work/home"
mkdir -p "$HOME"

# Runs the program with the given arguments until its main window shows, then records the
# window's title search, geometry and pixels under the name $1.
record() {
  local name="$1"
  shift
  "$program" "$@" >"$work/$name.log" 2>&1 &
  app=$!
  wait_for 20 find_window 'Глоксон №2' ||
    fail "$name: no window titled «Глоксон №2» on the display within 20 s: $(cat "$work/$name.log")"
  xdotool getwindowgeometry "$wid" | tail -n +2 >"$work/$name.geometry"
  # Painting has settled once two captures a little apart agree but for a caret's blink.
  local tries=0
  import -window "$wid" "$work/$name.png"
  while :; do
    sleep 0.3
    import -window "$wid" "$work/$name-next.png"
    (($(differ "$work/$name.png" "$work/$name-next.png") < 60)) && break
    ((++tries < 30)) || fail "$name: the window kept changing"
    mv "$work/$name-next.png" "$work/$name.png"
  done
  stop_app
}
wid=""
differ() { compare -metric AE "$1" "$2" null: 2>&1 || true; }

cat >"$work/style.qss" <<'EOF'
* { background: #ff0000; color: #00ff00; font-size: 30px; }
EOF

record plain
record options -qwindowtitle Подмена -stylesheet "$work/style.qss" -reverse -style windows \
  -platform offscreen -geometry 300x200+0+0 -font "Serif 20" -title Подмена -name other

cmp -s "$work/plain.geometry" "$work/options.geometry" ||
  fail "the options moved or resized the window: $(cat "$work/plain.geometry") became $(cat "$work/options.geometry")"
changed="$(differ "$work/plain.png" "$work/options.png")"
# A caret shown in one capture and not the other is the only difference allowed.
((changed < 60)) || fail "the options changed $changed pixels of the main window"
echo "qt options: title, geometry and pixels unchanged ($changed pixels differ)"
