#!/usr/bin/env bash
# Builds in release mode (the bench preset) and prints the benchmark figures: the logic, start-up
# time and memory against a bare Qt window, memory at absurd dpi settings, then huge pastes, long
# typing and forged banner headers in the real windows, and on a private Xvfb the pastes and
# drops from programs that answer slowly or never.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck source=lib/session.sh
source "$root/scripts/lib/session.sh"
"$root/scripts/install-deps.sh"
build="$root/build-bench"

# The X11 rows on their own Xvfb (no window manager), stopped again when the subshell ends.
bench_x11() (
  session_start --wm none
  echo
  QT_QPA_PLATFORM=xcb "$1" --x11
)
(cd "$root" && cmake --workflow --preset bench)
"$build/bench/logic_bench" "$@"
# Start-up: the program against the bare Qt window with the same controls, in alternating rounds
# on an Xvfb of its own with JWM, to the map and to the first answered _NET_WM_PING.
bench_startup() (
  session_start --wm jwm
  echo
  "$build/bench/startup/startup_timer" --rounds "${GLOKSON_STARTUP_ROUNDS:-21}" \
    "$build/glokson2" --against "$build/bench/bare_qt_window"
)
if [[ -x "$build/bench/startup/startup_timer" ]] && command -v Xvfb >/dev/null; then
  bench_startup
fi
if [[ -x "$build/glokson2" ]] && command -v Xvfb >/dev/null; then
  # The dpi held in range and the window fitted to the screen: memory at absurd settings.
  "$root/bench/screen_memory.sh" "$build/glokson2"
fi
if [[ -x "$build/bench/input/input_bench" ]]; then
  # Each case runs in a fresh offscreen process, so one case's memory never counts for the next.
  "$build/bench/input/input_bench"
  bench_x11 "$build/bench/input/input_bench"
fi
