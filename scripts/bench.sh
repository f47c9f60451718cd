#!/usr/bin/env bash
# Builds in release mode (the bench preset) and prints the benchmark figures: the logic, start-up
# time and memory, then huge pastes, long typing and forged banner headers in the real windows.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck source=lib/common.sh
source "$root/scripts/lib/common.sh"
"$root/scripts/install-deps.sh"
build="$root/build-bench"
(cd "$root" && cmake --workflow --preset bench)
"$build/bench/logic_bench" "$@"
if [[ -x "$build/bench/startup/startup_bench" ]]; then
  probes="$build/bench/startup"
  if [[ -z "${XDG_RUNTIME_DIR:-}" ]]; then
    make_work
    export XDG_RUNTIME_DIR="$work"
  fi
  "$probes/startup_bench" "$probes/startup_probe_glokson" "$probes/startup_probe_minimal" \
    "$probes/startup_probe_minimal_label"
fi
if [[ -x "$build/bench/input/input_bench" ]]; then
  # Each case runs in a fresh offscreen process, so one case's memory never counts for the next.
  "$build/bench/input/input_bench"
fi
