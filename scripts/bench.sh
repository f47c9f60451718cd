#!/usr/bin/env bash
# Builds in release mode and prints the benchmark figures: the logic, then start-up time and memory.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/install-deps.sh"
build="$root/build-bench"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DGLOKSON_BUILD_TESTS=OFF -DGLOKSON_BUILD_BENCH=ON
cmake --build "$build"
"$build/bench/logic_bench" "$@"
if [[ -x "$build/bench/startup/startup_bench" ]]; then
  "$build/bench/startup/startup_bench" "$build/bench/startup/startup_probe_glokson" \
    "$build/bench/startup/startup_probe_minimal" "${GLOKSON_STARTUP_RUNS:-21}"
fi
