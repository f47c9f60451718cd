# shellcheck shell=bash
# An X session of a script's own (Xvfb on a free display, a runtime folder, a window manager), and
# the one driver that finds the program's window, types a case, reads the outputs and closes it.
# Each stage starts its own session: they read outputs through the clipboard and take the focus,
# so a shared display would let them disturb each other.
[[ -n "${glokson_session_loaded:-}" ]] && return 0
glokson_session_loaded=1
# shellcheck source=common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

# The desktop a developer's own session names would pick Qt's theme (GTK's under GNOME) for
# every program a stage starts; a stage that wants a desktop's theme names it itself.
unset XDG_CURRENT_DESKTOP DESKTOP_SESSION

session_wm=none
# Milliseconds between keystrokes; an emulated program needs the time to keep up.
session_key_delay=60
# The output file of each program session_run started, by process id.
declare -gA session_logs=()

# Starts Xvfb on a free display with the Xvfb options given (after the session's own), a runtime
# folder of the session's own as a desktop login gives one, and the window manager (JWM unless
# told; --wm-config names its configuration file); exports DISPLAY. All of it stops at exit, and
# a failing script leaves the screen in $SESSION_FAILURE_SHOT when that names a file.
# Usage: session_start [--wm jwm|openbox|xfwm4|none] [--wm-config FILE] [Xvfb options...]
session_start() {
  local wm=jwm wm_config="" dir wm_command
  while (($#)); do
    case "$1" in
      --wm) wm="$2" && shift 2 ;;
      --wm-config) wm_config="$(realpath "$2")" && shift 2 ;;
      *) break ;;
    esac
  done
  make_work
  dir="$(mktemp -d "$work/session.XXXX")"
  session_dir="$dir"
  # The server and the window manager get a home of their own: nothing of the user's settings
  # reaches them, and what they cache (Mesa's shaders, for one) stays in the session.
  mkdir -p "$dir/home"
  # No reset when the last client leaves: a resetting server turns away whoever connects meanwhile.
  HOME="$dir/home" XDG_CACHE_HOME="$dir/home/.cache" Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset "$@" 3>"$dir/display" >"$dir/xvfb.log" 2>&1 &
  at_exit stop_process $!
  wait_for 20 test -s "$dir/display" || fail "Xvfb did not start: $(cat "$dir/xvfb.log")"
  DISPLAY=":$(head -n1 "$dir/display")"
  export DISPLAY
  mkdir -m 0700 "$dir/runtime"
  export XDG_RUNTIME_DIR="$dir/runtime"
  unset WAYLAND_DISPLAY QT_QPA_PLATFORM
  [[ -n "${SESSION_FAILURE_SHOT:-}" ]] && on_failure session_failure_shot
  case "$wm" in
    none) return 0 ;;
    jwm) wm_command=(jwm ${wm_config:+-f "$wm_config"}) ;;
    openbox) wm_command=(openbox ${wm_config:+--config-file "$wm_config"}) ;;
    xfwm4)
      [[ -z "$wm_config" ]] || fail "xfwm4 takes its settings from xfconf, not a file"
      wm_command=(xfwm4 --compositor=off --sm-client-disable)
      ;;
    *) fail "no such window manager choice: $wm" ;;
  esac
  session_start_wm "$wm" "${wm_command[@]}"
}

# Starts the window manager called $1 on the session's display with the command given, in the
# session's home, and waits until it runs. Usage: session_start_wm NAME COMMAND...
session_start_wm() {
  local name="$1"
  shift
  command -v "$1" >/dev/null || fail "$name is not installed (scripts/install-deps.sh)"
  HOME="$session_dir/home" XDG_CACHE_HOME="$session_dir/home/.cache" "$@" >"$session_dir/wm.log" 2>&1 &
  at_exit stop_process $!
  wait_for 20 session_wm_up || fail "$name did not start: $(cat "$session_dir/wm.log")"
  session_wm="$name"
}

session_wm_up() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }

session_failure_shot() {
  import -window root "$SESSION_FAILURE_SHOT" 2>/dev/null &&
    echo "${0##*/}: the screen at the failure is in $SESSION_FAILURE_SHOT" >&2
}

# Starts a program in the background with its output in file $1; sets session_pid to its
# process and stops it at exit unless it ended first.
session_run() {
  local log="$1"
  shift
  "$@" >"$log" 2>&1 &
  session_pid=$!
  session_logs[$session_pid]="$log"
  at_exit stop_process "$session_pid"
}

# What program $1 wrote, for a failure's message.
session_log() {
  [[ -n "${session_logs[$1]:-}" ]] && cat "${session_logs[$1]}"
}

# Sets session_window to the visible window titled $2 of process $1 (of any process when $1 is
# empty: Wine's windows belong to its own processes, not to the one a script starts).
session_search_window() {
  local by_pid=()
  [[ -n "$1" ]] && by_pid=(--pid "$1")
  session_window="$(xdotool search --all --onlyvisible "${by_pid[@]}" --name "^$2\$" 2>/dev/null | head -n1)"
  [[ -n "$session_window" ]]
}

# Succeeds once process $1 shows its window titled $2, or once it has ended (session_gone set):
# a program that failed to start need not be waited for.
session_window_or_end() {
  session_search_window "$1" "$2" && return 0
  [[ -n "$1" ]] && process_ended "$1" && session_gone=1
}

# Whether the window manager lists window $1.
session_managed() { wmctrl -l | grep -qi "^0x0*$(printf '%x' "$1") "; }

# Waits up to $SESSION_WAIT seconds (60) for process $1's visible window titled $2, and for the
# window manager to manage it; prints the window's id. Usage: find_window PID TITLE
find_window() {
  local seconds="${SESSION_WAIT:-60}"
  session_gone=""
  if ! wait_for "$seconds" session_window_or_end "$1" "$2"; then
    echo "${0##*/}: no visible \"$2\" window within $seconds s" >&2
    return 1
  fi
  if [[ -n "$session_gone" ]]; then
    echo "${0##*/}: process $1 ended without showing a \"$2\" window" >&2
    return 1
  fi
  if [[ "$session_wm" != none ]] && ! wait_for 20 session_managed "$session_window"; then
    echo "${0##*/}: $session_wm does not manage the \"$2\" window" >&2
    return 1
  fi
  echo "$session_window"
}

session_keys() { xdotool key --clearmodifiers --delay "$session_key_delay" "$@"; }
session_type() { [[ -z "$1" ]] || xdotool type --clearmodifiers --delay "$session_key_delay" -- "$1"; }
session_clipboard() { xclip -selection clipboard -o 2>/dev/null || true; }
session_clipboard_not() { [[ "$(session_clipboard)" != "$1" ]]; }
session_active_is() { [[ "$(xdotool getactivewindow 2>/dev/null)" == "$1" ]]; }

# Gives window $1 the keyboard focus, as a click on its title bar does.
session_focus() {
  if [[ "$session_wm" == none ]]; then
    xdotool windowfocus --sync "$1"
  else
    xdotool windowactivate --sync "$1" >/dev/null 2>&1 || true
    wait_for 20 session_active_is "$1" || fail "window $1 did not become the active window"
  fi
}

# Prints the text of the edit box that has the focus: selects it all and copies it. A marker put
# on the clipboard first tells a copy from none; Qt copies nothing from an empty box, so a marker
# still there after $SESSION_COPY_WAIT seconds (5) means the box is empty.
session_copy_focused() {
  local marker="-no copy $RANDOM$RANDOM-"
  # xclip stays to serve the selection; its output must not hold the caller's $(...) open.
  printf '%s' "$marker" | xclip -selection clipboard -i >/dev/null 2>&1
  session_keys ctrl+a ctrl+c
  if wait_for "${SESSION_COPY_WAIT:-5}" session_clipboard_not "$marker"; then
    session_clipboard
  fi
}

# Types inputs $2 and $3 into «Вход 1» and «Вход 2» of the main window $1 by keyboard, presses
# «Обработать» with the space bar and prints «Выход 1» and «Выход 2», tab-separated. The focus
# is to be in «Вход 1», as it is when the window opens; it is there again afterwards. X delivers
# the keys in order, so each read follows the press. Usage: drive_case WINDOW IN1 IN2
drive_case() {
  local out1 out2
  session_focus "$1"
  session_keys ctrl+a BackSpace
  session_type "$2"
  session_keys Tab ctrl+a BackSpace
  session_type "$3"
  # Tab order: «Вход 1», «Вход 2», «Выход 1», «Выход 2», «Обработать».
  session_keys Tab Tab Tab space shift+Tab
  out2="$(session_copy_focused)"
  session_keys shift+Tab
  out1="$(session_copy_focused)"
  session_keys shift+Tab shift+Tab
  printf '%s\t%s\n' "$out1" "$out2"
}

# drive_case, failing unless the outputs are $4 and $5. Usage: expect_case WINDOW IN1 IN2 OUT1 OUT2
expect_case() {
  local got
  got="$(drive_case "$1" "$2" "$3")" || fail "could not drive the case $2, $3"
  [[ "$got" == "$4"$'\t'"$5" ]] ||
    fail "inputs «$2» and «$3» gave «${got%%$'\t'*}» and «${got#*$'\t'}», expected «$4» and «$5»"
  echo "-- $2, $3 → $4, $5"
}

# The device's cases, which the logic tests check too.
device_cases="$(dirname "${BASH_SOURCE[0]}")/../../tests/device-cases.tsv"

# Sets case_input1, case_input2, case_output1, case_output2, case_caption1 and case_caption2 to
# the device case named $1, its outputs with $2 ("," unless told) as the decimal symbol.
device_case() {
  local row
  # A tab is blank to read, which would merge empty fields: the unit separator is not.
  row="$(awk -F '\t' -v name="$1" '!/^#/ && $1 == name { $1 = $1; print; exit }' OFS=$'\x1f' "$device_cases")"
  [[ -n "$row" ]] || fail "no device case \"$1\" in $device_cases"
  # shellcheck disable=SC2034 # the caller's
  IFS=$'\x1f' read -r _ case_input1 case_input2 case_output1 case_output2 case_caption1 case_caption2 <<<"$row"
  case_output2="${case_output2//,/${2:-,}}"
}

# expect_case with the device case named $2, its outputs with $3 ("," unless told) as the decimal
# symbol. Usage: expect_device_case WINDOW NAME [SYMBOL]
expect_device_case() {
  device_case "$2" "${3:-,}"
  expect_case "$1" "$case_input1" "$case_input2" "$case_output1" "$case_output2"
}

# Closes window $2 as its close box does: the window manager sends it WM_DELETE_WINDOW. Then
# process $1, started by this script, must end within $SESSION_WAIT seconds (30) with status 0.
# Usage: close_expecting_success PID WINDOW
close_expecting_success() {
  local pid="$1" window="$2" seconds="${SESSION_WAIT:-30}" status=0
  [[ "$session_wm" != none ]] || fail "closing through the window manager needs one (session_start --wm)"
  xprop -id "$window" WM_PROTOCOLS | grep -q WM_DELETE_WINDOW ||
    fail "the window does not take WM_DELETE_WINDOW, so a close box could only kill it"
  wmctrl -i -c "$window"
  wait_for "$seconds" process_ended "$pid" ||
    fail "the program was still running $seconds s after its window was closed"
  wait "$pid" || status=$?
  ((status == 0)) || fail "the program exited with status $status: $(session_log "$pid")"
  echo "-- closed through the window manager, exit status 0"
}

# Sets X, Y and H to window $1's place on the screen and its height.
window_geometry() {
  eval "$(xdotool getwindowgeometry --shell "$1" | grep -E '^(X|Y|HEIGHT)=')"
  H=$HEIGHT
}

# Sets session_menu to process $1's one visible popup menu, if any: the only override-redirect
# window it shows (Qt sets the menu's window type only on its first showing).
session_find_menu() {
  session_menu=""
  local id
  for id in $(xdotool search --all --onlyvisible --pid "$1" --class '' 2>/dev/null); do
    xwininfo -all -id "$id" 2>/dev/null | grep -q 'Override Redirect State: yes' &&
      session_menu="$id" && return 0
  done
  return 1
}
session_menu_moved() { session_find_menu "$1" && window_geometry "$session_menu" && ((X != $2)); }
session_menu_closed() { ! session_find_menu "$1"; }

# Picks item ITEM (from 1) of the ITEMS in menu WHICH (1 = «Файл», 2 = «Помощь») of process
# PID's main window WINDOW, laid out at DPI (96 unless told). Opens «Файл» with a click at its
# left edge, moves right with the arrow key, then clicks the item in the popup's own geometry,
# so no font metric is guessed; then moves the pointer out of the way, so that no control under
# it is drawn hovered. Usage: pick_menu PID WINDOW WHICH ITEM ITEMS [DPI]
pick_menu() {
  local pid="$1" window="$2" which="$3" item="$4" items="$5" dpi="${6:-96}" x0
  # The bar's margins grow with the style's dpi; this point stays inside «Файл».
  xdotool mousemove --window "$window" --sync $((16 * dpi / 96)) $((10 * dpi / 96)) click 1
  wait_for 10 session_find_menu "$pid" || fail "the «Файл» menu did not open"
  if ((which == 2)); then
    window_geometry "$session_menu"
    x0=$X
    xdotool key Right
    wait_for 10 session_menu_moved "$pid" "$x0" || fail "the «Помощь» menu did not open"
  fi
  window_geometry "$session_menu"
  xdotool mousemove --sync $((X + 20)) $((Y + (2 * item - 1) * H / (2 * items))) click 1
  wait_for 10 session_menu_closed "$pid" || fail "the menu stayed open"
  xdotool mousemove --sync 0 0
}

# Pixels that differ between pictures $1 and $2 of the same size.
pixels_differ() { compare -metric AE "$1" "$2" null: 2>&1 || true; }

# Captures window $1 into $2 once painting has settled: two captures a little apart that differ
# in at most $3 pixels (0 unless told; a blinking caret changes a few dozen). Gives up after
# $SESSION_SETTLE_WAIT seconds (60): on a loaded machine each capture and comparison is slow, so
# the bound is time, not a count of tries.
capture_settled() {
  local window="$1" out="$2" most="${3:-0}" deadline=$((SECONDS + ${SESSION_SETTLE_WAIT:-60}))
  import -window "$window" "$out"
  while :; do
    sleep 0.3
    import -window "$window" "$out.next.png"
    (($(pixels_differ "$out" "$out.next.png") <= most)) && break
    ((SECONDS < deadline)) || fail "window $window kept changing for ${SESSION_SETTLE_WAIT:-60} s"
    mv "$out.next.png" "$out"
  done
  rm -f "$out.next.png"
}
