#!/usr/bin/env bash
# Builds the libFuzzer target with clang under ASan+UBSan and runs it for N seconds (default 60).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck source=lib/jobs.sh
source "$root/scripts/lib/jobs.sh"
seconds="${1:-60}"
build="$root/build-fuzz"
# A native build, so warnings are errors here as in the test command's other native builds.
CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DGLOKSON_BUILD_GUI=OFF -DGLOKSON_BUILD_TESTS=OFF -DGLOKSON_BUILD_FUZZ=ON -DGLOKSON_SANITIZE=ON \
  -DGLOKSON_WERROR=ON
cmake --build "$build" -j "$(build_jobs)" --target logic_fuzz
corpus="$(mktemp -d)"
trap 'rm -rf "$corpus"' EXIT
cp "$root"/fuzz/seeds/* "$corpus"/
# Findings go to the build folder, so a failing input can be replayed: logic_fuzz <file>.
"$build/fuzz/logic_fuzz" "$corpus" -max_total_time="$seconds" -timeout=5 -max_len=4096 \
  -print_final_stats=1 -artifact_prefix="$build/"
