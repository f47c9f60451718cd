#!/usr/bin/env bash
# Starts the real program where a start could go wrong quietly: on an 8-bit PseudoColor X screen,
# which Qt cannot paint on (one line on standard error, exit status 1), and with standard output
# and error on a pipe that nobody reads any more (it keeps running). Usage: start_limits_test.sh PROGRAM
set -euo pipefail
program="$(realpath "${1:?usage: $0 PROGRAM}")"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
# shellcheck source=../../scripts/lib/session.sh
source "$root/scripts/lib/session.sh"
make_work
export LC_ALL=C.UTF-8 HOME="$work/home"
# Under LeakSanitizer, what the X11 platform brings along (libdbus's buffer, left when no
# session bus can be found, as on a bare machine without dbus-launch) is suppressed as for the
# other X11 tests: a report written into the closed pipe below would end the program with
# status 1.
export LSAN_OPTIONS="suppressions=$root/tests/ui/lsan-x11.supp:fast_unwind_on_malloc=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
mkdir -p "$HOME"
# A broken pipe ends a process only where SIGPIPE is not ignored; the test's parent may ignore it.
default_pipe=(env --default-signal=PIPE)

# --- An 8-bit PseudoColor screen. ---
session_start --wm none -screen 0 1280x1024x8
# Qt's start-up warnings (no runtime folder, say) must not come out beside the line.
unset XDG_RUNTIME_DIR
status=0
timeout 30 "${default_pipe[@]}" "$program" >"$work/out" 2>"$work/err" || status=$?
((status == 1)) || fail "8-bit screen: exit status $status, not 1: $(cat "$work/err")"
[[ ! -s "$work/out" ]] || fail "8-bit screen: wrote to standard output: $(cat "$work/out")"
expected="glokson2: cannot draw on display \"$DISPLAY\": its 8-bit colour screen is not supported"
[[ "$(cat "$work/err")" == "$expected" ]] ||
  fail "8-bit screen: standard error was «$(cat "$work/err")», not «$expected»"
(($(wc -l <"$work/err") == 1)) || fail "8-bit screen: more than one line"
echo "start limits: 8-bit screen refused with one line and status 1"

# --- Standard output and error on a pipe whose reader has gone. ---
session_start --wm jwm
# The reader ends before the program starts, so every write the program makes meets a closed
# pipe; Qt's debug output makes sure there are writes.
exec {pipe}> >(true)
reader=$!
wait "$reader" 2>/dev/null || true
QT_LOGGING_RULES='qt.qpa.*=true' "${default_pipe[@]}" "$program" >&"$pipe" 2>&1 &
app=$!
at_exit stop_process "$app"
exec {pipe}>&-
wid="$(SESSION_WAIT=20 find_window "$app" 'Глоксон №2')" || {
  status=0
  process_ended "$app" && { wait "$app" || status=$?; }
  fail "closed pipe: no window within 20 s (the program ended with status $status)"
}
# The window is up, so Qt has written its start-up lines into the pipe by now; a few more
# moments of painting and events write more.
sleep 1
process_ended "$app" && {
  status=0
  wait "$app" || status=$?
  fail "closed pipe: the program ended by itself with status $status"
}
close_expecting_success "$app" "$wid"
echo "start limits: ran on a closed pipe and ended with status 0 when closed"
