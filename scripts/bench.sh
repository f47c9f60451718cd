#!/usr/bin/env bash
# Builds in release mode and prints the benchmark figures.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$root/build-bench" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DGLOKSON_BUILD_TESTS=OFF -DGLOKSON_BUILD_BENCH=ON
cmake --build "$root/build-bench"
"$root/build-bench/bench/logic_bench" "$@"
for extra in "$root"/build-bench/bench/*_bench; do
  [[ "$extra" == */logic_bench ]] && continue
  [[ -x "$extra" ]] && "$extra"
done
exit 0
