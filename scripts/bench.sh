#!/usr/bin/env bash
# Builds in release mode and prints the benchmark figures: the logic, start-up time and memory,
# memory at absurd dpi settings, then huge pastes, long typing and forged banner headers in the
# real windows, and on a private Xvfb the pastes and drops from programs that answer slowly or
# never.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck source=lib/jobs.sh
source "$root/scripts/lib/jobs.sh"
"$root/scripts/install-deps.sh"
build="$root/build-bench"

# The X11 rows on their own Xvfb (no window manager), stopped again when the script ends.
bench_x11() (
  fail() {
    echo "bench: $*" >&2
    exit 1
  }
  # shellcheck source=lib/x-session.sh
  source "$root/scripts/lib/x-session.sh"
  work="$(mktemp -d)"
  pids=()
  trap 'stop_pids; rm -rf "$work"' EXIT
  start_xvfb
  echo
  QT_QPA_PLATFORM=xcb "$1" --x11
)
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DGLOKSON_BUILD_GUI=ON -DGLOKSON_BUILD_TESTS=OFF -DGLOKSON_BUILD_BENCH=ON
cmake --build "$build" -j "$(build_jobs)"
"$build/bench/logic_bench" "$@"
if [[ -x "$build/bench/startup/startup_bench" ]]; then
  probes="$build/bench/startup"
  XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$(mktemp -d)}" "$probes/startup_bench" \
    "$probes/startup_probe_glokson" "$probes/startup_probe_minimal" "$probes/startup_probe_minimal_label"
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
