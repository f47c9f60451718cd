# shellcheck shell=bash
# What an X window manager offers a fixed window and does with a desktop's requests: its allowed
# actions, the hints it reads them from, maximise, full-screen and resize requests, and a
# screenshot of the title bar. The caller sets wm (the window manager's name, for the messages
# and its own rules) and app (the program's process, which must outlive every request).
[[ -n "${glokson_window_controls_loaded:-}" ]] && return 0
glokson_window_controls_loaded=1
# shellcheck source=session.sh
source "$(dirname "${BASH_SOURCE[0]}")/session.sh"

# The client area's place and size and the frame around it: "x y w h left right top bottom".
placement() {
  local extents
  extents="$(xprop -id "$1" _NET_FRAME_EXTENTS | sed -n 's/.*= //p' | tr -d ',')"
  xwininfo -id "$1" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4}
    /Width:/ {w=$2} /Height:/ {h=$2} END {printf "%s %s %s %s", x, y, w, h}'
  echo " ${extents:-none}"
}
net_state() { xprop -id "$1" _NET_WM_STATE | sed -n 's/.*= *//p'; }
allowed_actions() { xprop -id "$1" _NET_WM_ALLOWED_ACTIONS | sed -n 's/.*= //p'; }
# shellcheck disable=SC2154 # app is the caller's
running() { ! process_ended "$app"; }

# What the program asks of the window manager for window $1: the Motif hints' functions and
# decorations, and the smallest and largest sizes: "motif F D, min WxH, max WxH".
window_hints() {
  local flags functions decorations normal min max
  IFS=', ' read -r flags functions decorations _ <<<"$(xprop -id "$1" _MOTIF_WM_HINTS | sed -n 's/.*= //p')"
  normal="$(xprop -id "$1" WM_NORMAL_HINTS)"
  min="$(sed -n 's/.*minimum size: \([0-9]*\) by \([0-9]*\).*/\1x\2/p' <<<"$normal")"
  max="$(sed -n 's/.*maximum size: \([0-9]*\) by \([0-9]*\).*/\1x\2/p' <<<"$normal")"
  [[ -n "$flags" ]] || functions=none decorations=none
  echo "motif $functions $decorations, min ${min:-none}, max ${max:-none}"
}

# Records window $1's _NET_WM_STATE as it changes, into file $2, until stop_process
# $state_spy: a state a window manager set and the program undid at once shows only there.
state_spy() {
  xprop -spy -id "$1" _NET_WM_STATE >"$2" 2>/dev/null &
  state_spy=$!
  at_exit stop_process "$state_spy"
  # Once xprop has printed the state it listens for changes.
  wait_for 5 test -s "$2" || fail "xprop did not start watching window $1"
}

# Within a few seconds of a request the window is back where it was, as large as it was, framed
# as it was, and not in the state asked for.
expect_kept() {
  local id="$1" what="$2" unwanted="$3" before="$4"
  kept() { [[ "$(placement "$id")" == "$before" ]] && ! net_state "$id" | grep -q "$unwanted"; }
  sleep 0.5
  wait_for 5 kept ||
    fail "$wm: after $what, \"$(placement "$id")\" in state \"$(net_state "$id")\", not \"$before\""
  running || fail "$wm: the program ended after $what: $(session_log "$app")"
}

# What a pupil's desktop can ask of a fixed window, and what must come of it. Sets
# controls_full_screen to what became of the full-screen request ("taken, then undone" or
# "never taken").
check_controls() {
  local id="$1" name="$2" list before w h nw nh
  list="$(allowed_actions "$id")"
  echo "-- $wm, $name: allowed actions ${list//_NET_WM_ACTION_/}; $(window_hints "$id")"
  for action in MAXIMIZE_HORZ MAXIMIZE_VERT RESIZE; do
    [[ "$list" != *"_NET_WM_ACTION_$action"* ]] || fail "$wm allows $action on the $name"
  done
  # Some window managers (openbox) offer minimise whatever the hints say: the caller says so with
  # controls_may_minimise=1. No hint can take full screen away, so it is undone instead.
  if [[ -z "${controls_may_minimise:-}" && "$list" == *_NET_WM_ACTION_MINIMIZE* ]]; then
    fail "$wm allows MINIMIZE on the $name"
  fi
  before="$(placement "$id")"
  wmctrl -i -r "$id" -b add,maximized_vert,maximized_horz
  expect_kept "$id" "a maximise request" MAXIMIZED "$before"
  make_work
  state_spy "$id" "$work/state-$id"
  wmctrl -i -r "$id" -b add,fullscreen
  expect_kept "$id" "a full-screen request" FULLSCREEN "$before"
  stop_process "$state_spy"
  controls_full_screen="never taken"
  ! grep -q _NET_WM_STATE_FULLSCREEN "$work/state-$id" || controls_full_screen="taken, then undone"
  read -r _ _ w h _ <<<"$before"
  wmctrl -i -r "$id" -e "0,-1,-1,$((w + 200)),$((h + 150))"
  sleep 0.5
  read -r _ _ nw nh _ <<<"$(placement "$id")"
  [[ "$nw $nh" == "$w $h" ]] || fail "$wm resized the $name to $nw x $nh"
  running || fail "$wm: the program ended after a resize request: $(session_log "$app")"
  echo "-- $wm, $name: maximise and resizing refused; full screen $controls_full_screen; at \"$before\""
}

# Keeps the title bar of window $1, its frame's top edge to the client area, in file $2.
title_bar_shot() {
  local x y w h l r t shot
  read -r x y w h l r t _ <<<"$(placement "$1")"
  [[ "$t" =~ ^[0-9]+$ ]] || fail "$wm frames window $1 with no known title bar"
  shot="$(mktemp --suffix=.png)"
  import -window root "$shot"
  convert "$shot" -crop "$((w + l + r))x$t+$((x - l))+$((y - t))" +repage "$2"
  rm -f "$shot"
}
