#!/usr/bin/env bash
# Peak memory (VmHWM) of the real program at ordinary and absurd dpi on a small and a large X
# screen, with and without the accessibility bridge, each in its own Xvfb and session bus; also
# the window's size, and whether the program was still running a few seconds after showing it.
# Usage: screen_memory.sh PROGRAM
set -euo pipefail
program="$(realpath "${1:?usage: $0 PROGRAM}")"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

fail() {
  echo "screen memory: $*" >&2
  exit 1
}
command -v dbus-run-session >/dev/null || fail "dbus-run-session is missing (dbus)"
[[ -x /usr/libexec/at-spi-bus-launcher ]] || fail "the accessibility bus is missing (at-spi2-core)"

# One case: inside its own session bus, an Xvfb of the given screen with Xft.dpi set, then the
# program. Prints one table row.
if [[ "${1:-}" != --case ]] && [[ "${2:-}" == --case ]]; then
  shift 2
  dpi="$1" screen="$2" bridge="$3"
  work="$(mktemp -d)"
  pids=()
  app=""
  cleanup() {
    [[ -z "$app" ]] || kill "$app" 2>/dev/null || true
    stop_pids
    rm -rf "$work"
  }
  trap cleanup EXIT
  # shellcheck source=../scripts/lib/x-session.sh
  source "$root/scripts/lib/x-session.sh"
  export HOME="$work/home" LC_ALL=C.UTF-8
  mkdir -p "$HOME"
  start_xvfb -screen 0 "${screen}x24" -noreset
  echo "Xft.dpi: $dpi" | xrdb -nocpp -merge
  if ((bridge)); then
    /usr/libexec/at-spi-bus-launcher --launch-immediately >"$work/atspi.log" 2>&1 &
    pids+=($!)
    export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
  fi
  "$program" >"$work/app.log" 2>&1 &
  app=$!
  size="none" state="running"
  if wait_for 30 find_window 'Глоксон №2'; then
    size="$(xwininfo -id "$wid" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}')"
  fi
  # The crash seen before came within a second of the window showing.
  sleep 3
  peak="$(awk '/VmHWM/ {print $2}' "/proc/$app/status" 2>/dev/null || echo 0)"
  if app_ended; then
    status=0
    wait "$app" || status=$?
    state="ended, status $status"
  fi
  app=""
  printf '%-8s %-10s %-8s %-10s %9s KiB  %s\n' "$dpi" "$screen" "$( ((bridge)) && echo on || echo off)" \
    "$size" "$peak" "$state"
  exit 0
fi

printf '%-8s %-10s %-8s %-10s %13s  %s\n' "Xft.dpi" "screen" "a11y" "window" "VmHWM" "after 3 s"
for dpi in 96 400 100000; do
  for screen in 1280x1024 320x240; do
    for bridge in 0 1; do
      # (A session bus run without root's limits says it cannot raise its descriptor limit.)
      dbus-run-session -- "$0" "$program" --case "$dpi" "$screen" "$bridge" \
        2> >(grep -v 'Failed to set fd limit' >&2) ||
        fail "the case $dpi dpi, $screen, bridge $bridge could not be run"
    done
  done
done
