#!/usr/bin/env bash
# Starts the real program on an X display with Qt's own command-line options and shows that they
# change nothing: same title, same place and size, same pixels as a start without them.
# Usage: qt_options_test.sh PROGRAM
set -euo pipefail
program="$(realpath "${1:?usage: $0 PROGRAM}")"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
# shellcheck source=../../scripts/lib/session.sh
source "$root/scripts/lib/session.sh"

# No window manager: the windows stay exactly where and how the program puts them.
session_start --wm none -dpi 96
export LC_ALL=C.UTF-8 HOME="$work/home"
mkdir -p "$HOME"

# Runs the program with the given arguments until its main window shows, then records the
# window's geometry and pixels under the name $1. A caret shown in one capture and not the
# next is the only change allowed while painting settles.
record() {
  local name="$1" wid
  shift
  session_run "$work/$name.log" "$program" "$@"
  wid="$(SESSION_WAIT=20 find_window "$session_pid" 'Глоксон №2')" ||
    fail "$name: no window titled «Глоксон №2»: $(cat "$work/$name.log")"
  xdotool getwindowgeometry "$wid" | tail -n +2 >"$work/$name.geometry"
  capture_settled "$wid" "$work/$name.png" 60
  stop_process "$session_pid"
}

cat >"$work/style.qss" <<'QSS'
* { background: #ff0000; color: #00ff00; font-size: 30px; }
QSS

record plain
record options -qwindowtitle Подмена -stylesheet "$work/style.qss" -reverse -style windows \
  -platform offscreen -geometry 300x200+0+0 -font "Serif 20" -title Подмена -name other

cmp -s "$work/plain.geometry" "$work/options.geometry" ||
  fail "the options moved or resized the window: $(cat "$work/plain.geometry") became $(cat "$work/options.geometry")"
changed="$(pixels_differ "$work/plain.png" "$work/options.png")"
# A caret shown in one capture and not the other is the only difference allowed.
((changed < 60)) || fail "the options changed $changed pixels of the main window"
echo "qt options: title, geometry and pixels unchanged ($changed pixels differ)"
