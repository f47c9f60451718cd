# shellcheck shell=bash
# Shell helpers sourced by the scripts that drive the program under Xvfb with a window manager.
# The caller defines fail, a temporary folder $work, the array pids of processes to stop and,
# for find_window and app_ended, the program's process id $app.

# Waits up to $1 seconds for the command after it to succeed.
wait_for() {
  local seconds="$1"
  shift
  local deadline=$((SECONDS + seconds))
  until "$@"; do
    ((SECONDS < deadline)) || return 1
    sleep 0.2
  done
}

# Starts Xvfb on a free display (it reports the number on a descriptor), with any further
# options given, and exports DISPLAY.
start_xvfb() {
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp "$@" 3>"${work:?}/display" \
    >"$work/xvfb.log" 2>&1 &
  pids+=($!)
  wait_for 20 test -s "$work/display" || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
  DISPLAY=":$(head -n1 "$work/display")"
  export DISPLAY
  # A runtime folder of the session's own, as a desktop login gives one.
  mkdir -p "$work/runtime"
  chmod 0700 "$work/runtime"
  export XDG_RUNTIME_DIR="$work/runtime"
  unset WAYLAND_DISPLAY QT_QPA_PLATFORM
}

wm_up() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }

# Starts JWM with $work/home as its home (where a .jwmrc may be) and waits until it runs.
start_jwm() {
  mkdir -p "${work:?}/home"
  HOME="$work/home" jwm >"$work/wm.log" 2>&1 &
  pids+=($!)
  wait_for 20 wm_up || fail "the window manager did not start: $(cat "$work/wm.log")"
}

# Sets wid to the program's visible top-level window titled $1.
find_window() {
  wid="$(xdotool search --all --onlyvisible --pid "${app:?}" --name "^$1\$" 2>/dev/null | head -n1)"
  [[ -n "$wid" ]]
}

# Whether the window manager lists window $1.
managed() { wmctrl -l | grep -qi "^0x0*$(printf '%x' "$1") "; }

# Whether the program $app has ended (gone, or a zombie waiting to be reaped).
app_ended() { [[ ! -e "/proc/${app:?}" ]] || grep -Eq '^State:\s+Z' "/proc/$app/status" 2>/dev/null; }

# Ends the processes in pids, newest first: the program, then the window manager, then the X
# server. For the caller's exit trap.
stop_pids() {
  local i
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill "${pids[i]}" 2>/dev/null || true
    wait "${pids[i]}" 2>/dev/null || true
  done
}

# Closes window $1 as its close box does, through the window manager, which sends it
# WM_DELETE_WINDOW; then expects the program $app to end within $2 seconds with exit status 0.
# Sets app_reaped once the program's status has been collected.
close_expecting_success() {
  local wid="$1" seconds="$2" status=0
  xprop -id "$wid" WM_PROTOCOLS | grep -q WM_DELETE_WINDOW ||
    fail "the window does not take WM_DELETE_WINDOW, so a close box could only kill it"
  wmctrl -i -c "$wid"
  # Ended but not yet reaped, the child is a zombie.
  wait_for "$seconds" app_ended ||
    fail "the program was still running $seconds s after its window was closed"
  wait "$app" || status=$?
  # shellcheck disable=SC2034 # read by the caller's exit trap
  app_reaped=1
  ((status == 0)) || fail "the program exited with status $status: $(cat "$work/app.log")"
  echo "-- closed through the window manager, exit status 0"
}
