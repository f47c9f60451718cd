#!/usr/bin/env bash
# Peak memory (VmHWM) of the real program at ordinary and absurd dpi on a small and a large X
# screen, with and without the accessibility bridge, each in its own Xvfb and session bus; also
# the window's size, and whether the program was still running a few seconds after showing it.
# Usage: screen_memory.sh PROGRAM
set -euo pipefail
program="$(realpath "${1:?usage: $0 PROGRAM}")"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck source=../scripts/lib/session.sh
source "$root/scripts/lib/session.sh"
command -v dbus-run-session >/dev/null || fail "dbus-run-session is missing (dbus)"
[[ -x /usr/libexec/at-spi-bus-launcher ]] || fail "the accessibility bus is missing (at-spi2-core)"

# One case: inside its own session bus, an Xvfb of the given screen with Xft.dpi set, then the
# program. Prints one table row.
if [[ "${1:-}" != --case ]] && [[ "${2:-}" == --case ]]; then
  shift 2
  dpi="$1" screen="$2" bridge="$3"
  make_work
  export HOME="$work/home" LC_ALL=C.UTF-8
  mkdir -p "$HOME"
  session_start --wm none -screen 0 "${screen}x24" -noreset
  echo "Xft.dpi: $dpi" | xrdb -nocpp -merge
  if ((bridge)); then
    session_run "$work/atspi.log" /usr/libexec/at-spi-bus-launcher --launch-immediately
    export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
  fi
  session_run "$work/app.log" "$program"
  app="$session_pid"
  size="none" state="running"
  if wid="$(SESSION_WAIT=30 find_window "$app" 'Глоксон №2' 2>/dev/null)"; then
    size="$(xwininfo -id "$wid" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}')"
  fi
  # The crash seen before came within a second of the window showing.
  sleep 3
  peak="$(awk '/VmHWM/ {print $2}' "/proc/$app/status" 2>/dev/null || echo 0)"
  if process_ended "$app"; then
    status=0
    wait "$app" || status=$?
    state="ended, status $status"
  fi
  printf '%-8s %-10s %-8s %-10s %9s KiB  %s\n' "$dpi" "$screen" "$( ((bridge)) && echo on || echo off)" \
    "$size" "$peak" "$state"
  # No window, or a program that did not last: the row has failed.
  [[ "$size" != none && "$state" == running ]] || exit 1
  exit 0
fi

failed=()
printf '%-8s %-10s %-8s %-10s %13s  %s\n' "Xft.dpi" "screen" "a11y" "window" "VmHWM" "after 3 s"
for dpi in 96 400 100000; do
  for screen in 1280x1024 320x240; do
    for bridge in 0 1; do
      # (A session bus run without root's limits says it cannot raise its descriptor limit.)
      dbus-run-session -- "$0" "$program" --case "$dpi" "$screen" "$bridge" \
        2> >(grep -v 'Failed to set fd limit' >&2) || failed+=("$dpi dpi, $screen, bridge $bridge")
    done
  done
done
((${#failed[@]} == 0)) || fail "these cases failed: $(printf '%s; ' "${failed[@]}")"
