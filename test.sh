#!/usr/bin/env bash
# Installs what is missing, checks formatting and shell scripts, then builds and runs every test:
# plain, under ASan+UBSan, the fuzzer for a bounded time, the ARM64 cross-build under qemu, and
# the package.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=scripts/lib/jobs.sh
source "$root/scripts/lib/jobs.sh"
"$root/scripts/install-deps.sh"
jobs="$(build_jobs)"

# First, so that a misplaced blank fails in seconds rather than after the builds.
echo "== lint"
"$root/scripts/lint.sh"

# The native builds take any compiler warning as an error.
echo "== plain build and tests"
cmake -S "$root" -B "$root/build-test" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DGLOKSON_BUILD_BENCH=ON -DGLOKSON_WERROR=ON
cmake --build "$root/build-test" -j "$jobs"
ctest --test-dir "$root/build-test" --output-on-failure -j "$jobs"

echo "== AddressSanitizer + UndefinedBehaviorSanitizer build and tests"
cmake -S "$root" -B "$root/build-asan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DGLOKSON_SANITIZE=ON \
  -DGLOKSON_WERROR=ON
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
