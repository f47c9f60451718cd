#!/usr/bin/env bash
# Stage: the real program's windows under each X11 window manager and each nested Wayland
# compositor of the table below. Under a window manager: only a close box, no maximise, no
# resizing, full screen undone, the About box transient for the main window. Under a compositor,
# on Wayland: its size, a typed case, maximise and full screen survived, closed with status 0;
# then the same program through the compositor's XWayland.
# Usage: desktop.sh [PROGRAM]; GLOKSON_DESKTOP_SHOTS=DIR keeps the title bars' screenshots, and
# GLOKSON_DESKTOP_PARTS="weston labwc" (say) runs only those rows.
# Each row runs as a process of its own (desktop.sh --part NAME), so that each session ends
# with it.
set -euo pipefail
root="${GLOKSON_SOURCE_DIR:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}"
# shellcheck source=../lib/session.sh
source "$root/scripts/lib/session.sh"
# shellcheck source=../lib/window-controls.sh
source "$root/scripts/lib/window-controls.sh"
self="$(realpath "${BASH_SOURCE[0]}")"
main_title='Глоксон №2'
about_title='О программе'
help_title='Справка'
shots="${GLOKSON_DESKTOP_SHOTS:-}"
if [[ -n "$shots" ]]; then
  shots="$(realpath -m "$shots")"
  mkdir -p "$shots"
fi
# Each compositor's output.
width=1024 height=768

# ---- the table ------------------------------------------------------------------------------

declare -A row=()
rows=()

# An X11 window manager: its name, its command. --minimise: it offers minimise whatever the
# window's hints say.
window_manager() {
  local name="$1" minimise=""
  shift
  [[ "$1" != --minimise ]] || { minimise=1 && shift; }
  rows+=("$name")
  row[$name.kind]=x11 row[$name.needs]="$1" row[$name.command]="$*" row[$name.minimise]="$minimise"
}

# A compositor: its name, then FIELD=VALUE. Keys are xdotool's, on the display it is nested in;
# start_NAME starts it. Fields (empty unless given):
#   needs             its program (the name); where_installed=1 runs the row only where it is
#   maximise restore  keys that maximise the Wayland window and undo that (restore: maximise)
#   full_screen       keys that ask for full screen
#   snap unsnap       keys that snap the window to a part of the output and back, recorded
#   close             keys that close the window, or call:FUNCTION
#   bar               the maximised window's title bar, "top height", for its screenshot
#   x_env             the XWayland program's variables
#   x_refused         actions its X window manager must not allow the window
#   x_maximise x_full_screen  keys, or "request" for wmctrl's; x_taken=1: the full-screen state
#                     must be seen set (and then undone)
#   x_close           keys, "request" for wmctrl's, or call:FUNCTION
#   x_frame           the frame's "left top right" around the XWayland window, for its screenshot
#   x_moves=1         its X window manager may move the window on a request, keeping its size
compositor() {
  local name="$1" field
  shift
  rows+=("$name")
  row[$name.kind]=wayland row[$name.needs]="$name"
  for field in "$@"; do row[$name.${field%%=*}]="${field#*=}"; done
  [[ -n "${row[$name.restore]:-}" ]] || row[$name.restore]="${row[$name.maximise]}"
}
field() { echo "${row[$part.$1]:-}"; }

window_manager jwm jwm
window_manager xfwm4 xfwm4 --compositor=off --sm-client-disable
window_manager openbox --minimise openbox
# MATE's.
window_manager marco marco --no-composite --sm-disable
# weston's own bindings; its X window manager ignores _NET_CLOSE_WINDOW.
compositor weston maximise=super+shift+m full_screen=super+shift+f close=call:weston_close \
  bar="32 30" x_maximise=request x_full_screen=request x_close=call:weston_x_close x_frame="6 28 6" \
  x_moves=1
# GNOME's: Qt draws the Wayland window's title bar, mutter its own for XWayland ones, from the
# window's hints; under XDG_CURRENT_DESKTOP=GNOME Qt takes GTK's theme.
compositor mutter maximise=super+Up restore=super+Down close=alt+F4 x_env=XDG_CURRENT_DESKTOP=GNOME \
  x_refused="MAXIMIZE_HORZ MAXIMIZE_VERT RESIZE MINIMIZE FULLSCREEN" x_maximise="super+Up request" \
  x_full_screen=request x_close=request x_frame="3 38 3"
# The Raspberry Pi desktop's (Debian 13 has it, Debian 12 does not). It draws its own title bar,
# with minimise and maximise whatever the window says; its snap keys halve the output, below
# the window's own height (recorded, not fought).
compositor labwc where_installed=1 maximise=super+a full_screen=super+F11 snap=super+Up unsnap=super+Down \
  close=alt+F4 bar="0 26" x_maximise=super+a x_full_screen=super+F11 x_taken=1 x_close=alt+F4 \
  x_frame="1 26 1"
# KDE's (kwin-wayland): its own keys, with one for full screen added.
compositor kwin needs=kwin_wayland maximise=super+Prior full_screen=super+F11 close=alt+F4 \
  x_maximise=request x_full_screen=request x_close=request

# ---- how each compositor starts: each sets socket and xwayland ------------------------------

# weston nested on Xvfb through its X11 backend, so that the keyboard and the pointer reach it.
start_weston() {
  HOME="$work" weston --backend=x11-backend.so --use-pixman --width="$width" --height="$height" \
    --socket="glokson-$$" --idle-time=0 --xwayland >"$work/weston.log" 2>&1 &
  at_exit stop_process $!
  socket="glokson-$$"
  wait_for 20 test -S "$XDG_RUNTIME_DIR/$socket" || fail "weston did not start: $(cat "$work/weston.log")"
  xwayland_from_log "$work/weston.log" 'xserver listening on display '
}

start_mutter() {
  HOME="$work/home" MUTTER_DEBUG_DUMMY_MODE_SPECS="${width}x$height" \
    mutter --nested --wayland --wayland-display="glokson-$$" >"$work/mutter.log" 2>&1 &
  at_exit stop_process $!
  socket="glokson-$$"
  wait_for 30 test -S "$XDG_RUNTIME_DIR/$socket" || fail "mutter did not start: $(cat "$work/mutter.log")"
  xwayland_from_log "$work/mutter.log" 'Using public X11 display '
  # XWayland asks the programs it serves for mutter's own authorisation.
  XAUTHORITY="$(find "$XDG_RUNTIME_DIR" -maxdepth 1 -name '.mutter-Xwaylandauth.*' | head -n1)"
  export XAUTHORITY
}

# Nested through wlroots' X11 backend; no key for full screen unless given one.
start_labwc() {
  mkdir -p "$work/labwc"
  cat >"$work/labwc/rc.xml" <<'EOF'
<?xml version="1.0"?>
<labwc_config>
  <keyboard>
    <default />
    <keybind key="W-F11"><action name="ToggleFullscreen" /></keybind>
  </keyboard>
</labwc_config>
EOF
  # Its start-up command tells the Wayland socket and the XWayland display it offers.
  HOME="$work/home" WLR_BACKENDS=x11 WLR_RENDERER=pixman labwc -C "$work/labwc" \
    -s "sh -c 'echo \$WAYLAND_DISPLAY \$DISPLAY >$work/labwc.env'" >"$work/labwc.log" 2>&1 &
  at_exit stop_process $!
  wait_for 20 test -s "$work/labwc.env" || fail "labwc did not start: $(cat "$work/labwc.log")"
  read -r socket xwayland <"$work/labwc.env"
}

# Nested through its X11 backend, drawing with QPainter. Its start-up command tells the Wayland
# socket, the XWayland display and that display's authorisation.
start_kwin() {
  mkdir -p "$work/kwin"
  printf '[kwin]\nWindow Fullscreen=Meta+F11,none,Make Window Fullscreen\n' >"$work/kwin/kglobalshortcutsrc"
  # It carries a file capability (cap_sys_resource), and where that is outside the bounding set
  # (in some containers) it cannot be run at all; a copy, without it, runs anywhere.
  cp "$(command -v kwin_wayland)" "$work/kwin/kwin_wayland"
  HOME="$work/home" XDG_CONFIG_HOME="$work/kwin" KWIN_COMPOSE=Q "$work/kwin/kwin_wayland" --x11-display "$DISPLAY" \
    --width "$width" --height "$height" --socket "glokson-$$" --xwayland --no-lockscreen \
    "sh -c 'echo \$WAYLAND_DISPLAY \$DISPLAY \$XAUTHORITY >$work/kwin.env'" >"$work/kwin.log" 2>&1 &
  at_exit stop_process $!
  wait_for 30 test -s "$work/kwin.env" || fail "kwin did not start: $(cat "$work/kwin.log")"
  read -r socket xwayland XAUTHORITY <"$work/kwin.env"
  if [[ -n "$XAUTHORITY" ]]; then export XAUTHORITY; else unset XAUTHORITY; fi
}

# Sets xwayland to the display that log $1 names after $2, once it does.
xwayland_from_log() {
  wait_for 20 grep -q "$2:" "$1" || fail "$part offers no XWayland: $(cat "$1")"
  xwayland="$(sed -n "s/.*$2\(:[0-9]*\).*/\1/p" "$1" | head -n1)"
}

# ---- the readers ----------------------------------------------------------------------------

# Window $wid's place and size on its X display: "x y w h".
place() {
  xwininfo -id "$wid" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4}
    /Width:/ {w=$2} /Height:/ {h=$2} END {print x, y, w, h}'
}
placed_before() {
  local now
  now="$(place)"
  [[ "$now" == "$before" || -n "$(field x_moves)" && "${now#* * }" == "${before#* * }" ]]
}
shown() { session_search_window "$app" "$1"; }
atspi() { /usr/bin/python3 "$root/scripts/lib/atspi-window.py" "$app" "$@"; }
size() { atspi "$main_title" size; }
sized() { [[ "$(size)" == "$1" ]]; }
output_is() { [[ "$(atspi "$main_title" text "$1")" == "$2" ]]; }
# How many times the compositor has asked the program (its WAYLAND_DEBUG log) for the whole
# output, as a full-screen request does.
full_screen_asks() { grep -Ec "xdg_toplevel[@#][0-9]+\.configure\($width, $height," "$work/app.log" || true; }
asked_full_screen_since() { (($(full_screen_asks) > $1)); }
still_running() { running || fail "$part: the program ended $1: $(grep -v '^\[' "$work/app.log" | tail -3)"; }
# Keys on the display the compositor is nested in.
nested_keys() { DISPLAY="$nested" xdotool key "$@"; }
# The screen of the nested display, cropped to "WxH+X+Y", as file $2.
nested_shot() {
  DISPLAY="$nested" import -window root "$work/root.png"
  convert "$work/root.png" -crop "$1" +repage "$2"
}

# Waits for the program to end after $2 (how it was closed) and fails, naming $1, unless it
# ended with status 0.
expect_closed() {
  local who="$1" how="$2" status=0
  wait_for 20 process_ended "$app" || fail "$who: the program still runs after $how"
  wait "$app" || status=$?
  ((status == 0)) || fail "$who: the program exited with status $status"
}

# ---- an X11 window manager's row ------------------------------------------------------------

run_x11() {
  local owner
  wm="$part"
  controls_may_minimise="$(field minimise)"
  session_start --wm none -dpi 96
  # shellcheck disable=SC2046 # the row's command, in words
  session_start_wm "$wm" $(field command)
  session_run "$work/app.log" env LC_ALL=C.UTF-8 HOME="$work" "$program"
  app="$session_pid"
  main="$(find_window "$app" "$main_title")" || fail "$wm: $(session_log "$app")"
  [[ -z "$shots" ]] || title_bar_shot "$main" "$shots/titlebar-$wm.png"
  check_controls "$main" "main window"

  pick_menu "$app" "$main" 2 1 2
  about="$(find_window "$app" "$about_title")" || fail "$wm: no About box"
  owner="$(xprop -id "$about" WM_TRANSIENT_FOR | sed -n 's/.*window id # //p')"
  [[ -n "$owner" && "$((owner))" == "$((main))" ]] ||
    fail "$wm: the About box is transient for ${owner:-nothing}, not for the main window $main"
  [[ -z "$shots" ]] || title_bar_shot "$about" "$shots/titlebar-$wm-about.png"
  check_controls "$about" "About box"
  wmctrl -i -c "$about"
  wait_for 10 eval '! shown "$about_title"' || fail "$wm: the About box stayed open"

  pick_menu "$app" "$main" 2 2 2
  help="$(find_window "$app" "$help_title")" || fail "$wm: no help window"
  check_controls "$help" "help window"
  wmctrl -i -c "$help"
  wait_for 10 eval '! shown "$help_title"' || fail "$wm: the help window stayed open"

  close_expecting_success "$app" "$main"
}

# ---- a compositor's row: Wayland, then XWayland ---------------------------------------------

run_wayland() {
  local keys asks top bar
  session_start --wm none -dpi 96
  nested="$DISPLAY"
  export XDG_RUNTIME_DIR
  mkdir -p "$work/home"
  "start_$part"
  # A compositor follows the pointer only once it has entered its window.
  xdotool mousemove --sync "$((width + 50))" "$((height + 50))"
  xdotool mousemove --sync "$((width - 100))" "$((height - 100))"
  # The accessibility bus, started before the program looks for it.
  /usr/bin/python3 -c 'import pyatspi; pyatspi.Registry.getDesktop(0).childCount'
  # Its requests logged, to see the full-screen requests and the About box's parent.
  session_run "$work/app.log" env -u DISPLAY WAYLAND_DISPLAY="$socket" QT_QPA_PLATFORM=wayland \
    QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 WAYLAND_DEBUG=client HOME="$work" LC_ALL=C.UTF-8 "$program"
  app="$session_pid"
  wait_for 30 size >/dev/null || fail "$part: no \"$main_title\" window: $(tail -5 "$work/app.log")"
  [[ "$(size)" == "577 373" ]] || fail "$part: the window is $(size), not 577 x 373"

  # Focus starts in input 1; C.UTF-8's decimal symbol is ".".
  device_case "93 1" .
  xdotool type --delay 60 "$case_input1"
  xdotool key Tab
  xdotool type --delay 60 "$case_input2"
  xdotool key Tab Tab Tab space
  wait_for 10 output_is 'Выход 1' "$case_output1" ||
    fail "$part: output 1 is \"$(atspi "$main_title" text 'Выход 1')\", not $case_output1"
  wait_for 10 output_is 'Выход 2' "$case_output2" ||
    fail "$part: output 2 is \"$(atspi "$main_title" text 'Выход 2')\", not $case_output2"
  echo "-- $part: the window is 577 x 373; $case_input1 and $case_input2 typed give $case_output1 and $case_output2"

  xdotool key "$(field maximise)"
  # Either the size the compositor forced, or the end of the program.
  wait_for 10 eval '! sized "577 373" || ! running' || true
  sleep 0.5
  still_running "on a maximise"
  maximised="$(size)"
  [[ "$maximised" != "577 373" ]] || fail "$part: the maximise was not taken"
  if [[ -n "$shots" && -n "$(field bar)" ]]; then
    read -r top bar <<<"$(field bar)"
    nested_shot "${width}x$bar+0+$top" "$shots/titlebar-$part-wayland.png"
  fi
  xdotool key "$(field restore)"
  wait_for 10 sized "577 373" || fail "$part: back from maximised ($maximised) the window is $(size)"
  echo "-- $part: maximised by the compositor to $maximised and back, still running"
  if [[ -n "$(field full_screen)" ]]; then
    asks="$(full_screen_asks)"
    xdotool key "$(field full_screen)"
    wait_for 10 asked_full_screen_since "$asks" || fail "$part: no full-screen request reached the program"
    sleep 1
    still_running "on a full-screen request"
    wait_for 10 sized "577 373" || fail "$part: after full screen the window is $(size)"
    echo "-- $part: full screen undone, 577 x 373 again"
  fi
  if [[ -n "$(field snap)" ]]; then
    xdotool key "$(field snap)"
    sleep 1
    still_running "on a snap"
    snapped="$(size)"
    xdotool key "$(field unsnap)"
    sleep 1
    still_running "on a snap"
    echo "-- $part: snapped to $snapped and back, still running"
  fi
  keys="$(field close)"
  if [[ "$keys" == call:* ]]; then
    "${keys#call:}"
  else
    xdotool key "$keys"
    expect_closed "$part" "$keys"
  fi
  echo "-- $part: closed, exit status 0"
  run_xwayland
}

# The program on a Wayland session with XWayland there takes X11 of its own accord; the
# compositor's X window manager frames it and must keep its fixed size.
run_xwayland() {
  local who="$part, XWayland" list action step left top right x y w h
  # shellcheck disable=SC2046 # the row's variables, in words
  start_on_xwayland "$who" $(field x_env)
  list="$(allowed_actions "$wid")"
  for action in $(field x_refused); do
    [[ "$list" != *"_NET_WM_ACTION_$action"* ]] || fail "$who allows $action on the main window"
  done
  before="$(place)"
  read -r x y w h <<<"$before"
  if [[ -n "$shots" && -n "$(field x_frame)" ]]; then
    read -r left top right <<<"$(field x_frame)"
    nested_shot "$((w + left + right))x$top+$((x - left))+$((y - top))" "$shots/titlebar-$part-xwayland.png"
  fi
  for step in $(field x_maximise); do
    if [[ "$step" == request ]]; then wmctrl -i -r "$wid" -b add,maximized_vert,maximized_horz; else nested_keys "$step"; fi
    sleep 1
  done
  placed_before || fail "$who: a maximise made the window $(place), not $before"
  state_spy "$wid" "$work/state-x"
  for step in $(field x_full_screen); do
    if [[ "$step" == request ]]; then wmctrl -i -r "$wid" -b add,fullscreen; else nested_keys "$step"; fi
  done
  sleep 0.5
  wait_for 5 placed_before || fail "$who: after a full-screen request the window is $(place), not $before"
  # The spy may hear of the state only after the window is back.
  [[ -z "$(field x_taken)" ]] || wait_for 5 grep -q _NET_WM_STATE_FULLSCREEN "$work/state-x" ||
    fail "$who: the window never went full screen"
  stop_process "$state_spy"
  running || fail "$who: the program ended: $(session_log "$app")"
  if [[ -n "$(field snap)" ]]; then
    nested_keys "$(field snap)"
    sleep 1
    snapped="$(place)"
    nested_keys "$(field unsnap)"
    sleep 1
    running || fail "$who: the program ended on a snap: $(session_log "$app")"
    echo "-- $who: snapped to $snapped and back"
  fi
  echo "-- $who: at \"$before\", allowed actions ${list//_NET_WM_ACTION_/}; maximise refused, full screen undone"
  step="$(field x_close)"
  case "$step" in
    call:*) "${step#call:}" ;;
    request) wmctrl -i -c "$wid" ;;
    *) nested_keys "$step" ;;
  esac
  expect_closed "$who" "its close"
  echo "-- $who: closed, exit status 0"
}

# Starts the program as a Wayland session with XWayland starts it, the variables given (NAME=value)
# added, and waits for its main window on the XWayland display, which becomes DISPLAY. Sets app
# and wid; fails, naming $1, unless it is 577 x 373. With XDG_CURRENT_DESKTOP=GNOME among the
# variables Qt takes GTK's theme, whose menu bar is the desktop's own: the window is then 577
# wide and its menu bar's height taller than the client area of 354, read through AT-SPI, and
# the boxes keep their size, 173 x 23.
start_on_xwayland() {
  local who="$1" menubar box x y w h
  shift
  session_run "$work/app-x.log" env XDG_SESSION_TYPE=wayland "$@" WAYLAND_DISPLAY="$socket" \
    DISPLAY="$xwayland" HOME="$work" LC_ALL=C.UTF-8 QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$program"
  app="$session_pid"
  export DISPLAY="$xwayland"
  wait_for 30 session_search_window "$app" "$main_title" ||
    fail "$who: no \"$main_title\" window on $xwayland: $(session_log "$app")"
  wid="$session_window"
  read -r x y w h <<<"$(place)"
  if [[ " $* " != *" XDG_CURRENT_DESKTOP=GNOME "* ]]; then
    [[ "$w $h" == "577 373" ]] || fail "$who: the window is $w x $h, not 577 x 373"
    return
  fi
  grep -q '/libqgtk3\.so' "/proc/$app/maps" ||
    fail "$who: Qt did not take GTK's theme (qt6-gtk-platformtheme, scripts/install-deps.sh)"
  wait_for 10 atspi "$main_title" menubar >/dev/null || fail "$who: no menu bar through AT-SPI"
  menubar="$(atspi "$main_title" menubar)"
  box="$(atspi "$main_title" box 'Вход 1')" || fail "$who: no box «Вход 1» through AT-SPI"
  [[ "$w $((h - menubar))" == "577 354" ]] ||
    fail "$who: under GTK's theme the window is $w x $h with a menu bar of $menubar, not 577 x 354 below it"
  [[ "$box" == "173 23" ]] || fail "$who: under GTK's theme the box «Вход 1» is $box, not 173 x 23"
  echo "-- $who: under GTK's theme the window is $w x $h, its menu bar $menubar high, the boxes $box"
}

# ---- weston's own close ---------------------------------------------------------------------

# Maximised, the window's title bar sits at the output's top, under weston's panel: there a
# double-click and the maximise button are Qt's own. Then the About box, with its parent, and
# the close box, which can be clicked after the About box, which keeps the keyboard when it closes.
weston_close() {
  local panel=32
  xdotool key super+shift+m
  wait_for 10 sized "$maximised" || fail "weston: not maximised again"
  xdotool mousemove --sync "$((width / 2))" "$((panel + 12))" click --repeat 2 1
  sleep 1
  still_running "on a double-click on its title bar"
  echo "-- weston: title bar double-clicked, $(size), still running"
  if [[ "$(size)" == "$maximised" ]]; then
    xdotool mousemove --sync "$((width - 40))" "$((panel + 14))" click 1
    sleep 1
    still_running "on its maximise button"
    echo "-- weston: maximise button clicked, $(size), still running"
  fi
  # Maximised again, whichever way the clicks left it: the close box's place is then known.
  [[ "$(size)" == "$maximised" ]] || xdotool key super+shift+m
  wait_for 10 sized "$maximised" || fail "weston: not maximised again, $(size)"
  # A menu item that opens a modal box answers AT-SPI only once the box closes.
  atspi "$main_title" press "$about_title" &
  wait_for 15 grep -Eq 'set_parent\(xdg_toplevel[@#]' "$work/app.log" ||
    fail "weston: the About box was given no parent"
  wait_for 10 atspi "$about_title" size >/dev/null || fail "weston: no About box"
  echo "-- weston: the About box is shown, its parent the main window"
  xdotool key Return
  wait_for 10 eval '! atspi "$about_title" size >/dev/null' ||
    fail "weston: the About box did not close on Enter"
  still_running "with the About box"
  xdotool mousemove --sync "$((width - 17))" "$((panel + 14))" click 1
  expect_closed weston "a click on its close box"
}

# weston's X window manager can miss a click that comes before it has redrawn the frame (seen on
# a loaded machine), so the click is made again while the program runs, three times at most.
weston_x_close() {
  local x y w h attempt
  read -r x y w h <<<"$(place)"
  for attempt in 1 2 3; do
    DISPLAY="$nested" xdotool mousemove --sync "$((width + 50))" "$((height + 50))"
    DISPLAY="$nested" xdotool mousemove --sync "$((x + w - 15))" "$((y - 15))" click 1
    wait_for 10 process_ended "$app" && return
    echo "-- weston, XWayland: still running 10 s after click $attempt on the close box"
  done
}

# ---- the stage ------------------------------------------------------------------------------

part=""
if [[ "${1:-}" == --part ]]; then
  part="$2"
  shift 2
fi
program="$(realpath "${1:-${GLOKSON_PROGRAM:-$root/build-test/glokson2}}")"
[[ -x "$program" ]] || fail "no program at $program (build it first)"
[[ -z "$shots" ]] || export SESSION_FAILURE_SHOT="$shots/failure${part:+-$part}.png"
make_work
if [[ -n "$part" ]]; then
  [[ -n "${row[$part.kind]:-}" ]] || fail "no row $part"
  "run_${row[$part.kind]}"
  exit 0
fi

# Rows marked so (labwc: Debian 12 has none) run only where their program is installed; every
# other row needs its own.
default_parts=()
for name in "${rows[@]}"; do
  if [[ -n "${row[$name.where_installed]:-}" ]] && ! command -v "${row[$name.needs]}" >/dev/null; then
    echo "-- no ${row[$name.needs]} here: the $name row is not run"
  else
    default_parts+=("$name")
  fi
done
read -ra parts <<<"${GLOKSON_DESKTOP_PARTS:-${default_parts[*]}}"
tools=(Xvfb xdotool xprop xwininfo wmctrl dbus-run-session /usr/bin/python3)
[[ -z "$shots" ]] || tools+=(import convert)
for name in "${parts[@]}"; do
  [[ -n "${row[$name.kind]:-}" ]] || fail "no row $name"
  tools+=("${row[$name.needs]}")
  [[ "${row[$name.kind]}" == x11 ]] || tools+=(Xwayland)
done
for tool in "${tools[@]}"; do
  command -v "$tool" >/dev/null || skip "$tool is missing (scripts/install-deps.sh installs it)"
done
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null || skip "python3-pyatspi is missing"
# What the window managers, compositors and fontconfig would write in the host's home and caches.
host_paths=(.cache/fontconfig /var/cache/fontconfig .cache/mesa_shader_cache .config/xfce4
  .config/openbox .config/labwc .config/weston.ini .local/share/xorg)
host_before="$(host_state "${host_paths[@]}")"
host_home="$HOME"
# Everything the rows start, the services their session buses start included (xfwm4's xfconf,
# AT-SPI, dconf), keeps its settings and caches here, not in the host's home; run as root,
# fontconfig would refresh the system's cache, so the first cache folder it is given, the one it
# writes, is here too.
export HOME="$work/home" XDG_CACHE_HOME="$work/cache" XDG_CONFIG_HOME="$work/config"
export XDG_DATA_HOME="$work/data" MESA_SHADER_CACHE_DIR="$work/cache/mesa"
mkdir -p "$HOME" "$XDG_CACHE_HOME/fontconfig" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME"
cat >"$work/fonts.conf" <<EOF
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <cachedir>$XDG_CACHE_HOME/fontconfig</cachedir>
  <include ignore_missing="yes">/etc/fonts/fonts.conf</include>
</fontconfig>
EOF
export FONTCONFIG_FILE="$work/fonts.conf"
# Each row gets a private session bus: xfwm4 reads its settings through xfconf over one (Debian
# 13's will not start without one), and AT-SPI needs one.
for name in "${parts[@]}"; do
  dbus-run-session -- "$self" --part "$name" "$program" 2> >(grep -v -e 'fd limit' -e 'dbus-daemon\[' >&2)
done
[[ "$(HOME="$host_home" host_state "${host_paths[@]}")" == "$host_before" ]] || fail "the host's caches or settings were written"
echo "-- the desktop stage passed"
