#!/usr/bin/env bash
# Desktop stage: the real program's windows under JWM, xfwm4 and openbox (only a close box, no
# maximise, no resizing, full screen undone), then under a nested weston on Wayland (size,
# keyboard input, maximise and full screen survived, closed through its close box).
# Usage: desktop.sh [PROGRAM]; GLOKSON_DESKTOP_SHOTS=DIR keeps the title bars' screenshots.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
program="$(realpath "${1:-$root/build-test/glokson2}")"
shots="${GLOKSON_DESKTOP_SHOTS:-}"
main_title='Глоксон №2'

fail() {
  echo "desktop stage: $*" >&2
  # What the screen showed, for the one looking into the failure.
  [[ -z "$shots" || -z "${DISPLAY:-}" ]] || import -window root "$shots/failure.png" 2>/dev/null || true
  exit 1
}
[[ -x "$program" ]] || fail "no program at $program (build it first)"
for tool in Xvfb xdotool xprop xwininfo wmctrl import convert jwm openbox xfwm4 weston \
  dbus-run-session /usr/bin/python3; do
  command -v "$tool" >/dev/null || fail "$tool is missing (scripts/install-deps.sh installs it)"
done

# shellcheck source=../lib/x-session.sh
source "$root/scripts/lib/x-session.sh"

top="$(mktemp -d)"
pids=()
app=""
app_reaped=1
cleanup() {
  ((app_reaped)) || pids+=("$app")
  stop_pids
  rm -rf "$top"
}
trap cleanup EXIT
trap "exit 130" INT TERM

# Ends this session's processes and starts the next one afresh.
end_session() {
  ((app_reaped)) || pids+=("$app")
  app_reaped=1
  stop_pids
  pids=()
}

start_wm() {
  local wm="$1"
  mkdir -p "$work/home"
  case "$wm" in
    jwm) start_jwm ;;
    openbox) HOME="$work/home" openbox --sm-disable >"$work/wm.log" 2>&1 & ;;
    xfwm4) HOME="$work/home" xfwm4 --compositor=off --sm-client-disable >"$work/wm.log" 2>&1 & ;;
  esac
  if [[ "$wm" != jwm ]]; then
    pids+=($!)
    wait_for 20 wm_up || fail "$wm did not start: $(cat "$work/wm.log")"
  fi
}

start_program() {
  HOME="$work/home" LC_ALL=C.UTF-8 "$program" >"$work/app.log" 2>&1 &
  app=$!
  app_reaped=0
}

alive() { [[ -n "$app" ]] && ! app_ended; }

# Sets wid to window $1 of the program, visible and managed.
await_window() {
  wait_for 30 find_window "$1" || fail "no visible \"$1\" window: $(cat "$work/app.log")"
  wait_for 20 managed "$wid" || fail "the window manager does not manage \"$1\""
}

# The client area's place and size, and the frame around it: "x y w h left right top bottom".
placement() {
  local info extents
  info="$(xwininfo -id "$1")"
  extents="$(xprop -id "$1" _NET_FRAME_EXTENTS | sed -n 's/.*= //p' | tr -d ',')"
  awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4} /Width:/ {w=$2}
       /Height:/ {h=$2} END {printf "%s %s %s %s", x, y, w, h}' <<<"$info"
  echo " ${extents:-none}"
}
state() { xprop -id "$1" _NET_WM_STATE | sed -n 's/.*= *//p'; }
actions() { xprop -id "$1" _NET_WM_ALLOWED_ACTIONS | sed -n 's/.*= //p'; }

# The window manager's answer to a request: within a few seconds the window is back where it
# was, as large as it was, framed as it was, and not in the state asked for.
expect_kept() {
  local id="$1" what="$2" unwanted="$3" before="$4"
  kept() { [[ "$(placement "$id")" == "$before" ]] && ! state "$id" | grep -q "$unwanted"; }
  sleep 0.5
  wait_for 5 kept || fail "$wm: after $what, \"$(placement "$id")\" and state \"$(state "$id")\", not \"$before\""
  alive || fail "$wm: the program ended after $what: $(cat "$work/app.log")"
}

# The requests a pupil's desktop can make of a fixed window, and what must come of them.
check_controls() {
  local id="$1" name="$2" before list
  list="$(actions "$id")"
  echo "-- $wm, $name: allowed actions: ${list//_NET_WM_ACTION_/}"
  for action in MAXIMIZE_HORZ MAXIMIZE_VERT RESIZE; do
    [[ "$list" != *"_NET_WM_ACTION_$action"* ]] || fail "$wm allows $action on the $name"
  done
  # openbox offers minimise whatever the hints say; the others follow them.
  if [[ "$wm" != openbox && "$list" == *_NET_WM_ACTION_MINIMIZE* ]]; then
    fail "$wm allows MINIMIZE on the $name"
  fi
  before="$(placement "$id")"
  wmctrl -i -r "$id" -b add,maximized_vert,maximized_horz
  expect_kept "$id" "a maximise request" MAXIMIZED "$before"
  wmctrl -i -r "$id" -b add,fullscreen
  expect_kept "$id" "a full-screen request" FULLSCREEN "$before"
  local w h
  read -r _ _ w h _ <<<"$before"
  wmctrl -i -r "$id" -e "0,-1,-1,$((w + 200)),$((h + 150))"
  sleep 0.5
  read -r _ _ nw nh _ <<<"$(placement "$id")"
  [[ "$nw $nh" == "$w $h" ]] || fail "$wm resized the $name to $nw x $nh"
  echo "-- $wm, $name: maximise and resizing refused, full screen undone ($before)"
}

# Keeps the title bar of window $1 as $2 in the screenshot folder.
title_bar_shot() {
  [[ -n "$shots" ]] || return 0
  local x y w h l r t
  read -r x y w h l r t _ <<<"$(placement "$1")"
  import -window root "$work/root.png"
  convert "$work/root.png" -crop "$((w + l + r))x$t+$((x - l))+$((y - t))" +repage "$shots/$2"
}

geometry() { # sets X, Y and H of window $1 on the screen
  eval "$(xdotool getwindowgeometry --shell "$1" | grep -E '^(X|Y|WIDTH|HEIGHT)=')"
  H=$HEIGHT
}
# The program's one visible popup menu, if any: its only override-redirect window.
find_menu() {
  menu=""
  local id
  for id in $(xdotool search --all --onlyvisible --pid "$app" --class '' 2>/dev/null); do
    xwininfo -all -id "$id" 2>/dev/null | grep -q 'Override Redirect State: yes' &&
      menu="$id" && return 0
  done
  return 1
}
# Picks item $1 of the two in «Помощь»: opens «Файл» with a click at its left edge, moves right
# with the arrow key, then clicks the item in the popup's own geometry.
pick_help_menu() {
  xdotool mousemove --window "$main" --sync 16 10 click 1
  wait_for 10 find_menu || fail "$wm: the «Файл» menu did not open"
  geometry "$menu"
  local x0=$X
  xdotool key Right
  moved() { find_menu && geometry "$menu" && ((X != x0)); }
  wait_for 10 moved || fail "$wm: the «Помощь» menu did not open"
  geometry "$menu"
  xdotool mousemove --sync $((X + 20)) $((Y + (2 * $1 - 1) * H / 4)) click 1
  xdotool mousemove --sync 0 0
}

hidden() { ! find_window "$1"; }

for wm in jwm xfwm4 openbox; do
  work="$top/$wm"
  mkdir -p "$work"
  start_xvfb -dpi 96
  start_wm "$wm"
  start_program
  await_window "$main_title"
  main="$wid"
  title_bar_shot "$main" "titlebar-$wm.png"
  check_controls "$main" "main window"

  pick_help_menu 1
  await_window 'О программе'
  about="$wid"
  owner="$(xprop -id "$about" WM_TRANSIENT_FOR | sed -n 's/.*window id # //p')"
  [[ "$((owner))" == "$((main))" ]] ||
    fail "$wm: the About box is transient for ${owner:-nothing}, not for the main window $main"
  title_bar_shot "$about" "titlebar-$wm-about.png"
  check_controls "$about" "About box"
  wmctrl -i -c "$about"
  wait_for 10 hidden 'О программе' || fail "$wm: the About box stayed open after its close"

  pick_help_menu 2
  await_window 'Справка'
  help="$wid"
  check_controls "$help" "help window"
  wmctrl -i -c "$help"
  wait_for 10 hidden 'Справка' || fail "$wm: the help window stayed open after its close"

  close_expecting_success "$main" 20
  end_session
done

# Wayland: weston's X11 backend nested on Xvfb, so that the keyboard and the pointer reach it.
work="$top/weston"
mkdir -p "$work"
start_xvfb -dpi 96
unset XDG_SESSION_TYPE XDG_CURRENT_DESKTOP
export XDG_RUNTIME_DIR="$work/runtime"
socket="glokson-$$"
width=1024 height=768
weston --backend=x11-backend.so --use-pixman --width="$width" --height="$height" \
  --socket="$socket" --idle-time=0 --xwayland >"$work/weston.log" 2>&1 &
pids+=($!)
wait_for 20 test -S "$XDG_RUNTIME_DIR/$socket" || fail "weston did not start: $(cat "$work/weston.log")"
xwayland_up() { grep -q 'xserver listening on display :' "$work/weston.log"; }
wait_for 20 xwayland_up || fail "weston offers no XWayland: $(cat "$work/weston.log")"
xwayland="$(sed -n 's/.*xserver listening on display \(:[0-9]*\).*/\1/p' "$work/weston.log" | head -n1)"
# weston takes the pointer only once it has entered its window.
xdotool mousemove --sync "$((width + 50))" "$((height + 50))"
xdotool mousemove --sync "$((width - 100))" "$((height - 100))"

# Everything that reads the window through AT-SPI runs inside one private session bus.
cat >"$work/wayland-session.sh" <<'EOF'
set -euo pipefail
# shellcheck source=../lib/x-session.sh
source "$root/scripts/lib/x-session.sh"
atspi() { /usr/bin/python3 "$root/scripts/lib/atspi-window.py" "$app" "$@"; }
/usr/bin/python3 -c 'import pyatspi; pyatspi.Registry.getDesktop(0).childCount'
DISPLAY='' WAYLAND_DISPLAY="$socket" QT_QPA_PLATFORM=wayland QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 \
  WAYLAND_DEBUG=client HOME="$work/home" LC_ALL=C.UTF-8 "$program" >"$work/app.log" 2>&1 &
app=$!
ended() { app_ended; }
size() { atspi "$main_title" size; }
wait_for 30 size >/dev/null || fail "weston: no \"$main_title\" window: $(tail -5 "$work/app.log")"
[[ "$(size)" == "577 373" ]] || fail "weston: the window is $(size), not 577 x 373"
echo "-- weston: the window is 577 x 373"

# Focus starts in input 1.
xdotool type --delay 60 '93'
xdotool key Tab
xdotool type --delay 60 '1'
xdotool key Tab Tab Tab space
output() { [[ "$(atspi "$main_title" text "$1")" == "$2" ]]; }
wait_for 10 output 'Выход 1' 2 || fail "weston: output 1 is \"$(atspi "$main_title" text 'Выход 1')\", not 2"
wait_for 10 output 'Выход 2' 9.64365076099296 ||
  fail "weston: output 2 is \"$(atspi "$main_title" text 'Выход 2')\", not 9.64365076099296"
echo "-- weston: 93 and 1 typed give 2 and 9.64365076099296"

# weston's own bindings: Super+Shift+M maximises, Super+Shift+F makes full screen.
sized() { [[ "$(size)" == "$1" ]]; }
xdotool key super+shift+m
sleep 1
! ended || fail "weston: the program ended on a maximise: $(grep -v '^\[' "$work/app.log" | tail -3)"
maximised="$(size)"
[[ "$maximised" != "577 373" ]] || fail "weston: the maximise was not taken"
echo "-- weston: maximised by the compositor to $maximised, still running"
xdotool key super+shift+m
wait_for 10 sized "577 373" || fail "weston: back from maximised the window is $(size)"
xdotool key super+shift+f
sleep 1
! ended || fail "weston: the program ended on a full-screen request"
wait_for 10 sized "577 373" || fail "weston: after full screen the window is $(size)"
echo "-- weston: full screen undone, 577 x 373 again"

# Maximised once more, the window's title bar sits at the output's top, under the panel:
# a double-click there and the maximise button are Qt's own.
xdotool key super+shift+m
wait_for 10 sized "$maximised" || fail "weston: not maximised again"
panel=32
if [[ -n "$shots" ]]; then
  import -window root "$work/root.png"
  convert "$work/root.png" -crop "${width}x30+0+$panel" +repage "$shots/titlebar-weston.png"
fi
xdotool mousemove --sync "$((width / 2))" "$((panel + 12))" click --repeat 2 1
sleep 1
! ended || fail "weston: the program ended on a double-click on its title bar"
echo "-- weston: title bar double-clicked, $(size), still running"
if [[ "$(size)" == "$maximised" ]]; then
  xdotool mousemove --sync "$((width - 40))" "$((panel + 14))" click 1
  sleep 1
  ! ended || fail "weston: the program ended on its maximise button"
  echo "-- weston: maximise button clicked, $(size), still running"
fi
! ended || fail "weston: the program ended"
# Maximised, whichever way the clicks left it: the title bar's place is then known, and the
# close box can be clicked after the About box, which keeps the keyboard when it closes.
[[ "$(size)" == "$maximised" ]] || xdotool key super+shift+m
wait_for 10 sized "$maximised" || fail "weston: not maximised again, $(size)"

# The About box names the main window as its parent.
atspi "$main_title" press 'О программе' &
wait_for 15 grep -q 'set_parent(xdg_toplevel@' "$work/app.log" ||
  fail "weston: the About box was given no parent"
wait_for 10 atspi 'О программе' size >/dev/null || fail "weston: no About box"
echo "-- weston: the About box is shown, its parent the main window"
xdotool key Return
about_closed() { ! atspi 'О программе' size >/dev/null; }
wait_for 10 about_closed || fail "weston: the About box did not close on Enter"
! ended || fail "weston: the program ended with the About box"

xdotool mousemove --sync "$((width - 17))" "$((panel + 14))" click 1
wait_for 20 ended || fail "weston: the program still runs after a click on its close box"
status=0
wait "$app" || status=$?
((status == 0)) || fail "weston: the program exited with status $status"
echo "-- weston: closed through its close box, exit status 0"

# A Wayland session that offers XWayland: the program takes X11, and weston's X window manager
# draws the frame.
XDG_SESSION_TYPE=wayland WAYLAND_DISPLAY="$socket" DISPLAY="$xwayland" HOME="$work/home" \
  LC_ALL=C.UTF-8 "$program" >"$work/app-x.log" 2>&1 &
app=$!
export DISPLAY="$xwayland"
wait_for 30 find_window "$main_title" ||
  fail "XWayland: no \"$main_title\" window on $xwayland: $(cat "$work/app-x.log")"
place() { xwininfo -id "$wid" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4}
  /Width:/ {w=$2} /Height:/ {h=$2} END {print x, y, w, h}'; }
read -r x y w h <<<"$(place)"
[[ "$w $h" == "577 373" ]] || fail "XWayland: the window is $w x $h, not 577 x 373"
echo "-- XWayland: the program chose X11 on a Wayland session with DISPLAY set: $(place)"
if [[ -n "$shots" ]]; then
  DISPLAY="$nested" import -window root "$work/root.png"
  convert "$work/root.png" -crop "$((w + 12))x28+$((x - 6))+$((y - 28))" +repage \
    "$shots/titlebar-weston-xwayland.png"
fi
kept_size() { read -r _ _ nw nh <<<"$(place)" && [[ "$nw $nh" == "577 373" ]]; }
wmctrl -i -r "$wid" -b add,maximized_vert,maximized_horz
sleep 1
kept_size || fail "XWayland: a maximise request made the window $(place)"
wmctrl -i -r "$wid" -b add,fullscreen
sleep 0.5
wait_for 5 kept_size || fail "XWayland: after a full-screen request the window is $(place)"
! app_ended || fail "XWayland: the program ended: $(cat "$work/app-x.log")"
echo "-- XWayland: maximise refused, full screen undone: $(place)"
read -r x y w h <<<"$(place)"
# weston's X window manager ignores _NET_CLOSE_WINDOW: its close box is clicked.
DISPLAY="$nested" xdotool mousemove --sync "$((width + 50))" "$((height + 50))"
DISPLAY="$nested" xdotool mousemove --sync "$((x + w - 15))" "$((y - 15))" click 1
wait_for 20 app_ended || fail "XWayland: the program still runs after a click on its close box"
status=0
wait "$app" || status=$?
((status == 0)) || fail "XWayland: the program exited with status $status"
echo "-- XWayland: closed through its close box, exit status 0"
EOF
nested="$DISPLAY"
export root program work socket width height main_title shots xwayland nested
export -f fail wait_for
dbus-run-session -- bash "$work/wayland-session.sh" 2> >(grep -v -e 'fd limit' -e 'dbus-daemon\[' >&2)
echo "Desktop stage passed."
