#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test: plain, under ASan+UBSan,
# the fuzzer for a bounded time, the ARM64 cross-build under qemu, and the package.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
"$root/scripts/install-deps.sh"
jobs="$(nproc)"

echo "== plain build and tests"
cmake -S "$root" -B "$root/build-test" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DGLOKSON_BUILD_BENCH=ON
cmake --build "$root/build-test" -j "$jobs"
ctest --test-dir "$root/build-test" --output-on-failure -j "$jobs"

echo "== AddressSanitizer + UndefinedBehaviorSanitizer build and tests"
cmake -S "$root" -B "$root/build-asan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DGLOKSON_SANITIZE=ON
cmake --build "$root/build-asan" -j "$jobs"
ctest --test-dir "$root/build-asan" --output-on-failure -j "$jobs"

echo "== fuzzing"
"$root/scripts/fuzz.sh" "${GLOKSON_FUZZ_SECONDS:-60}"

for stage in "$root"/scripts/test-stage-*.sh; do
  [[ -e "$stage" ]] || continue
  echo "== $(basename "$stage" .sh)"
  "$stage"
done
echo "All test stages passed."
