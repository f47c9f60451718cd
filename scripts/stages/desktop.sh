#!/usr/bin/env bash
# Stage: the real program's windows under JWM, xfwm4 and openbox (only a close box, no maximise,
# no resizing, full screen undone, the About box transient for the main window), then under
# nested weston, mutter and (where installed) labwc, each on Wayland (size, keyboard input,
# maximise and full screen survived, closed with status 0) and through XWayland.
# Usage: desktop.sh [PROGRAM]; GLOKSON_DESKTOP_SHOTS=DIR keeps the title bars' screenshots, and
# GLOKSON_DESKTOP_PARTS="weston labwc" (say) runs only those parts.
# Each part runs as a process of its own (desktop.sh --part NAME), so that each session ends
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
[[ -z "$shots" ]] || shots="$(realpath "$shots")"
# weston's output, and its panel at the top.
width=1024 height=768 panel=32

# ---- X11 window managers --------------------------------------------------------------------

# Window $wid's place and size: "x y w h".
place() {
  xwininfo -id "$wid" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4}
    /Width:/ {w=$2} /Height:/ {h=$2} END {print x, y, w, h}'
}
shown() { session_search_window "$app" "$1"; }

part_x11() {
  wm="$1"
  session_start --wm "$wm" -dpi 96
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

# ---- XWayland, under whichever compositor offers it ---------------------------------------

# Starts the program as a Wayland session with XWayland starts it, the variables given (NAME=value)
# added, and waits for its main window on the XWayland display, which becomes DISPLAY. Sets app,
# wid, and the caller's x y w h to the window's place; fails, naming $1, unless it is 577 x 373.
# With XDG_CURRENT_DESKTOP=GNOME among the variables Qt takes GTK's theme, whose menu bar is
# the desktop's own: the window is then 577 wide and its menu bar's height taller than the
# client area of 354, read through AT-SPI (the part needs a session bus), and the boxes keep
# their size, 173 x 23.
start_on_xwayland() {
  local who="$1" menubar box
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

# Waits for the program to end after $2 (how it was closed) and fails, naming $1, unless it
# ended with status 0.
expect_closed() {
  local who="$1" how="$2" status=0
  wait_for 20 process_ended "$app" || fail "$who: the program still runs after $how"
  wait "$app" || status=$?
  ((status == 0)) || fail "$who: the program exited with status $status"
}

# ---- weston ---------------------------------------------------------------------------------

# weston nested on Xvfb through its X11 backend, so that the keyboard and the pointer reach it,
# with XWayland; then the Wayland checks inside a private session bus, for AT-SPI.
part_weston() {
  session_start --wm none -dpi 96
  export XDG_RUNTIME_DIR
  socket="glokson-$$"
  HOME="$work" weston --backend=x11-backend.so --use-pixman --width="$width" --height="$height" \
    --socket="$socket" --idle-time=0 --xwayland >"$work/weston.log" 2>&1 &
  at_exit stop_process $!
  wait_for 20 test -S "$XDG_RUNTIME_DIR/$socket" || fail "weston did not start: $(cat "$work/weston.log")"
  xwayland_up() { grep -q 'xserver listening on display :' "$work/weston.log"; }
  wait_for 20 xwayland_up || fail "weston offers no XWayland: $(cat "$work/weston.log")"
  xwayland="$(sed -n 's/.*xserver listening on display \(:[0-9]*\).*/\1/p' "$work/weston.log" | head -n1)"
  # weston follows the pointer only once it has entered its window.
  xdotool mousemove --sync "$((width + 50))" "$((height + 50))"
  xdotool mousemove --sync "$((width - 100))" "$((height - 100))"
  export socket xwayland
  dbus-run-session -- "$self" --part wayland "$program" 2> >(grep -v -e 'fd limit' -e 'dbus-daemon\[' >&2)
  part_xwayland
}

atspi() { /usr/bin/python3 "$root/scripts/lib/atspi-window.py" "$app" "$@"; }
size() { atspi "$main_title" size; }
sized() { [[ "$(size)" == "$1" ]]; }
output_is() { [[ "$(atspi "$main_title" text "$1")" == "$2" ]]; }
# How many times the compositor has asked the program (its WAYLAND_DEBUG log) for the whole
# output, as a full-screen request does.
full_screen_asks() { grep -Ec "xdg_toplevel[@#][0-9]+\.configure\($width, $height," "$work/app.log" || true; }
asked_full_screen_since() { (($(full_screen_asks) > $1)); }
still_running() { running || fail "weston: the program ended $1: $(grep -v '^\[' "$work/app.log" | tail -3)"; }

part_wayland() {
  make_work
  # The accessibility bus, started before the program looks for it.
  /usr/bin/python3 -c 'import pyatspi; pyatspi.Registry.getDesktop(0).childCount'
  # Its requests logged, to see the About box's parent.
  session_run "$work/app.log" env -u DISPLAY WAYLAND_DISPLAY="$socket" QT_QPA_PLATFORM=wayland \
    QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 WAYLAND_DEBUG=client HOME="$work" LC_ALL=C.UTF-8 "$program"
  app="$session_pid"
  wait_for 30 size >/dev/null || fail "weston: no \"$main_title\" window: $(tail -5 "$work/app.log")"
  [[ "$(size)" == "577 373" ]] || fail "weston: the window is $(size), not 577 x 373"
  echo "-- weston: the window is 577 x 373"

  # Focus starts in input 1.
  xdotool type --delay 60 '93'
  xdotool key Tab
  xdotool type --delay 60 '1'
  xdotool key Tab Tab Tab space
  wait_for 10 output_is 'Выход 1' 2 ||
    fail "weston: output 1 is \"$(atspi "$main_title" text 'Выход 1')\", not 2"
  wait_for 10 output_is 'Выход 2' 9.64365076099296 ||
    fail "weston: output 2 is \"$(atspi "$main_title" text 'Выход 2')\", not 9.64365076099296"
  echo "-- weston: 93 and 1 typed give 2 and 9.64365076099296"

  # weston's own bindings: Super+Shift+M maximises, Super+Shift+F makes full screen.
  xdotool key super+shift+m
  # Either the size the compositor forced, or the end of the program.
  wait_for 10 eval '! sized "577 373" || ! running' || true
  sleep 0.5
  still_running "on a maximise"
  maximised="$(size)"
  [[ "$maximised" != "577 373" ]] || fail "weston: the maximise was not taken"
  echo "-- weston: maximised by the compositor to $maximised, still running"
  xdotool key super+shift+m
  wait_for 10 sized "577 373" || fail "weston: back from maximised the window is $(size)"
  asks="$(full_screen_asks)"
  xdotool key super+shift+f
  wait_for 10 asked_full_screen_since "$asks" || fail "weston: no full-screen request reached the program"
  sleep 1
  still_running "on a full-screen request"
  wait_for 10 sized "577 373" || fail "weston: after full screen the window is $(size)"
  echo "-- weston: full screen undone, 577 x 373 again"

  # Maximised, the window's title bar sits at the output's top, under the panel: there a
  # double-click and the maximise button are Qt's own.
  xdotool key super+shift+m
  wait_for 10 sized "$maximised" || fail "weston: not maximised again"
  if [[ -n "$shots" ]]; then
    import -window root "$work/root.png"
    convert "$work/root.png" -crop "${width}x30+0+$panel" +repage "$shots/titlebar-weston-wayland.png"
  fi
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
  # Maximised again, whichever way the clicks left it: the close box's place is then known, and
  # it can be clicked after the About box, which keeps the keyboard when it closes.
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
  echo "-- weston: closed through its close box, exit status 0"
}

# A Wayland session that offers XWayland: the program takes X11 of its own accord, and weston's
# X window manager draws the frame.
part_xwayland() {
  local nested="$DISPLAY" x y w h
  start_on_xwayland XWayland
  echo "-- XWayland: on a Wayland session with DISPLAY set the program chose X11: $(place)"
  if [[ -n "$shots" ]]; then
    DISPLAY="$nested" import -window root "$work/root.png"
    convert "$work/root.png" -crop "$((w + 12))x28+$((x - 6))+$((y - 28))" +repage \
      "$shots/titlebar-weston-xwayland.png"
  fi
  kept_size() { read -r _ _ w h <<<"$(place)" && [[ "$w $h" == "577 373" ]]; }
  wmctrl -i -r "$wid" -b add,maximized_vert,maximized_horz
  sleep 1
  kept_size || fail "XWayland: a maximise request made the window $(place)"
  wmctrl -i -r "$wid" -b add,fullscreen
  sleep 0.5
  wait_for 5 kept_size || fail "XWayland: after a full-screen request the window is $(place)"
  running || fail "XWayland: the program ended: $(session_log "$app")"
  echo "-- XWayland: maximise refused, full screen undone: $(place)"
  read -r x y w h <<<"$(place)"
  # weston's X window manager ignores _NET_CLOSE_WINDOW, so its close box is clicked.
  DISPLAY="$nested" xdotool mousemove --sync "$((width + 50))" "$((height + 50))"
  DISPLAY="$nested" xdotool mousemove --sync "$((x + w - 15))" "$((y - 15))" click 1
  expect_closed XWayland "a click on its close box"
  echo "-- XWayland: closed through its close box, exit status 0"
}

# ---- mutter ---------------------------------------------------------------------------------

# mutter, GNOME's compositor, nested on Xvfb. It draws no title bar for Wayland windows (Qt
# does), and its own for XWayland ones, from the window's hints.
part_mutter() {
  local nested before x y w h list maximised
  session_start --wm none -dpi 96
  nested="$DISPLAY"
  export XDG_RUNTIME_DIR
  mkdir -p "$work/home"
  HOME="$work/home" MUTTER_DEBUG_DUMMY_MODE_SPECS="${width}x$height" \
    mutter --nested --wayland --wayland-display="glokson-$$" >"$work/mutter.log" 2>&1 &
  at_exit stop_process $!
  socket="glokson-$$"
  wait_for 30 test -S "$XDG_RUNTIME_DIR/$socket" || fail "mutter did not start: $(cat "$work/mutter.log")"
  xwayland_named() { grep -q 'Using public X11 display :' "$work/mutter.log"; }
  wait_for 20 xwayland_named || fail "mutter offers no XWayland: $(cat "$work/mutter.log")"
  xwayland="$(sed -n 's/.*Using public X11 display \(:[0-9]*\).*/\1/p' "$work/mutter.log" | head -n1)"
  xdotool mousemove --sync "$((width + 50))" "$((height + 50))"
  xdotool mousemove --sync "$((width - 100))" "$((height - 100))"

  /usr/bin/python3 -c 'import pyatspi; pyatspi.Registry.getDesktop(0).childCount'
  session_run "$work/app.log" env -u DISPLAY WAYLAND_DISPLAY="$socket" QT_QPA_PLATFORM=wayland \
    QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 HOME="$work" LC_ALL=C.UTF-8 "$program"
  app="$session_pid"
  wait_for 30 size >/dev/null || fail "mutter: no \"$main_title\" window: $(session_log "$app")"
  [[ "$(size)" == "577 373" ]] || fail "mutter: the window is $(size), not 577 x 373"
  xdotool key super+Up
  wait_for 10 eval '! sized "577 373" || ! running' || true
  running || fail "mutter: the program ended on a maximise: $(session_log "$app")"
  maximised="$(size)"
  xdotool key super+Down
  wait_for 10 sized "577 373" || fail "mutter: back from maximised ($maximised) the window is $(size)"
  echo "-- mutter, Wayland: 577 x 373, maximised to $maximised and back, still running"
  xdotool key alt+F4
  expect_closed mutter Alt+F4
  echo "-- mutter, Wayland: closed, exit status 0"

  # XWayland asks the programs it serves for mutter's own authorisation.
  XAUTHORITY="$(find "$XDG_RUNTIME_DIR" -maxdepth 1 -name '.mutter-Xwaylandauth.*' | head -n1)"
  export XAUTHORITY
  start_on_xwayland "mutter, XWayland" XDG_CURRENT_DESKTOP=GNOME
  list="$(allowed_actions "$wid")"
  for action in MAXIMIZE_HORZ MAXIMIZE_VERT RESIZE MINIMIZE FULLSCREEN; do
    [[ "$list" != *"_NET_WM_ACTION_$action"* ]] || fail "mutter allows $action on the main window"
  done
  before="$(place)"
  [[ -n "$shots" ]] && DISPLAY="$nested" import -window root "$work/root.png" &&
    convert "$work/root.png" -crop "$((w + 6))x38+$((x - 3))+$((y - 38))" +repage \
      "$shots/titlebar-mutter-xwayland.png"
  DISPLAY="$nested" xdotool key super+Up
  sleep 1
  wmctrl -i -r "$wid" -b add,maximized_vert,maximized_horz
  sleep 1
  [[ "$(place)" == "$before" ]] || fail "mutter, XWayland: a maximise made the window $(place)"
  wmctrl -i -r "$wid" -b add,fullscreen
  sleep 0.5
  wait_for 5 eval '[[ "$(place)" == "$before" ]]' ||
    fail "mutter, XWayland: after a full-screen request the window is $(place)"
  echo "-- mutter, XWayland: at $x $y, allowed actions ${list//_NET_WM_ACTION_/}; maximise refused, full screen kept off"
  wmctrl -i -c "$wid"
  expect_closed "mutter, XWayland" "its close"
  echo "-- mutter, XWayland: closed through the window manager, exit status 0"
}

# ---- labwc ----------------------------------------------------------------------------------

# labwc, the Raspberry Pi desktop's compositor (Debian 13 has it, Debian 12 does not), nested on
# Xvfb through wlroots' X11 backend. It draws its own title bar, with minimise and maximise
# whatever the window says; its Super+Up and Super+Down snap a window to half the output,
# below the window's own height, on either path (recorded, not fought).
part_labwc() {
  local nested maximised snapped asks x y w h
  session_start --wm none -dpi 96
  nested="$DISPLAY"
  export XDG_RUNTIME_DIR
  mkdir -p "$work/home"
  # labwc has no key for full screen unless given one: Super+F11 here, beside its own keys.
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
  xdotool mousemove --sync "$((width + 50))" "$((height + 50))"
  xdotool mousemove --sync "$((width - 100))" "$((height - 100))"

  /usr/bin/python3 -c 'import pyatspi; pyatspi.Registry.getDesktop(0).childCount'
  session_run "$work/app.log" env -u DISPLAY WAYLAND_DISPLAY="$socket" QT_QPA_PLATFORM=wayland \
    QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 WAYLAND_DEBUG=client HOME="$work" LC_ALL=C.UTF-8 "$program"
  app="$session_pid"
  wait_for 30 size >/dev/null || fail "labwc: no \"$main_title\" window: $(session_log "$app")"
  [[ "$(size)" == "577 373" ]] || fail "labwc: the window is $(size), not 577 x 373"
  xdotool type --delay 60 '93'
  xdotool key Tab
  xdotool type --delay 60 '1'
  xdotool key Tab Tab Tab space
  wait_for 10 output_is 'Выход 1' 2 || fail "labwc: output 1 is \"$(atspi "$main_title" text 'Выход 1')\""
  wait_for 10 output_is 'Выход 2' 9.64365076099296 ||
    fail "labwc: output 2 is \"$(atspi "$main_title" text 'Выход 2')\""
  echo "-- labwc: the window is 577 x 373; 93 and 1 typed give 2 and 9.64365076099296"
  xdotool key super+a
  wait_for 10 eval '! sized "577 373" || ! running' || true
  running || fail "labwc: the program ended on a maximise: $(session_log "$app")"
  maximised="$(size)"
  [[ "$maximised" != "577 373" ]] || fail "labwc: the maximise was not taken"
  [[ -n "$shots" ]] && import -window root "$work/root.png" &&
    convert "$work/root.png" -crop "${width}x26+0+0" +repage "$shots/titlebar-labwc-wayland.png"
  xdotool key super+a
  wait_for 10 sized "577 373" || fail "labwc: back from maximised ($maximised) the window is $(size)"
  asks="$(full_screen_asks)"
  xdotool key super+F11
  wait_for 10 asked_full_screen_since "$asks" || fail "labwc: no full-screen request reached the program"
  sleep 1
  running || fail "labwc: the program ended on a full-screen request: $(session_log "$app")"
  wait_for 10 sized "577 373" || fail "labwc: after a full-screen request the window is $(size)"
  xdotool key super+Up
  sleep 1
  running || fail "labwc: the program ended on a snap"
  snapped="$(size)"
  xdotool key super+Down
  sleep 1
  running || fail "labwc: the program ended on a snap"
  echo "-- labwc, Wayland: maximised to $maximised and back; full screen undone; snapped to $snapped; still running"
  # Closed through the compositor, as its close box does.
  xdotool key alt+F4
  expect_closed labwc Alt+F4
  echo "-- labwc, Wayland: closed, exit status 0"

  # With XWayland there, the program takes X11 and labwc honours the window's fixed size.
  start_on_xwayland "labwc, XWayland"
  DISPLAY="$nested" xdotool key super+a
  sleep 1
  [[ "$(place)" == "$x $y $w $h" ]] || fail "labwc, XWayland: a maximise made the window $(place)"
  state_spy "$wid" "$work/state-x"
  DISPLAY="$nested" xdotool key super+F11
  sleep 0.5
  wait_for 5 eval '[[ "$(place)" == "$x $y $w $h" ]]' ||
    fail "labwc, XWayland: after a full-screen request the window is $(place)"
  stop_process "$state_spy"
  grep -q _NET_WM_STATE_FULLSCREEN "$work/state-x" || fail "labwc, XWayland: the window never went full screen"
  [[ -n "$shots" ]] && DISPLAY="$nested" import -window root "$work/root.png" &&
    convert "$work/root.png" -crop "$((w + 2))x26+$((x - 1))+$((y - 26))" +repage \
      "$shots/titlebar-labwc-xwayland.png"
  DISPLAY="$nested" xdotool key super+Up
  sleep 1
  snapped="$(place)"
  DISPLAY="$nested" xdotool key super+Down
  sleep 1
  running || fail "labwc, XWayland: the program ended: $(session_log "$app")"
  echo "-- labwc, XWayland: at $x $y, maximise refused, full screen undone; snapped to $snapped; still running"
  DISPLAY="$nested" xdotool key alt+F4
  expect_closed "labwc, XWayland" Alt+F4
  echo "-- labwc, XWayland: closed, exit status 0"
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
case "$part" in
  "")
    # labwc only where installed: Debian 13 has it, Debian 12 does not.
    default_parts="jwm xfwm4 openbox weston mutter"
    command -v labwc >/dev/null && default_parts+=" labwc"
    read -ra parts <<<"${GLOKSON_DESKTOP_PARTS:-$default_parts}"
    tools=(Xvfb xdotool xprop xwininfo wmctrl dbus-run-session /usr/bin/python3)
    [[ -z "$shots" ]] || tools+=(import convert)
    for name in "${parts[@]}"; do
      case "$name" in
        jwm | xfwm4 | openbox) tools+=("$name") ;;
        weston | mutter | labwc) tools+=("$name" Xwayland) ;;
        *) fail "no part $name" ;;
      esac
    done
    for tool in "${tools[@]}"; do
      command -v "$tool" >/dev/null || skip "$tool is missing (scripts/install-deps.sh installs it)"
    done
    /usr/bin/python3 -c 'import pyatspi' 2>/dev/null || skip "python3-pyatspi is missing"
    [[ "${parts[*]}" == *labwc* ]] || echo "-- no labwc here (Debian 13 has it, Debian 12 does not): its part is not run"
    # What the window managers, compositors and fontconfig would write in the host's home and caches.
    host_paths=(.cache/fontconfig /var/cache/fontconfig .cache/mesa_shader_cache .config/xfce4
      .config/openbox .config/labwc .config/weston.ini .local/share/xorg)
    host_before="$(host_state "${host_paths[@]}")"
    host_home="$HOME"
    # Everything the parts start, the services their session buses start included (xfwm4's
    # xfconf, AT-SPI, dconf), keeps its settings and caches here, not in the host's home; run as
    # root, fontconfig would refresh the system's cache, so the first cache folder it is given,
    # the one it writes, is here too.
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
    # xfwm4 reads its settings through xfconf, over a session bus (Debian 13's will not start
    # without one); every part but weston's, which starts one for its Wayland half, gets a
    # private one.
    for name in "${parts[@]}"; do
      if [[ "$name" == weston ]]; then
        "$self" --part weston "$program"
      else
        dbus-run-session -- "$self" --part "$name" "$program" 2> >(grep -v -e 'fd limit' -e 'dbus-daemon\[' >&2)
      fi
    done
    [[ "$(HOME="$host_home" host_state "${host_paths[@]}")" == "$host_before" ]] || fail "the host's caches or settings were written"
    echo "-- the desktop stage passed"
    ;;
  jwm | xfwm4 | openbox) part_x11 "$part" ;;
  weston) part_weston ;;
  labwc) part_labwc ;;
  mutter) part_mutter ;;
  wayland) part_wayland ;;
  *) fail "no part $part" ;;
esac
