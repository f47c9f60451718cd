#!/usr/bin/env bash
# CI stage: cross-builds the logic and its tests for ARM64 and runs them under qemu user mode.
# ARM64's long double has a 113-bit significand, so a result that leaned on the x87
# 80-bit format would come out different there.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build-arm64"
sysroot=/usr/aarch64-linux-gnu
# shellcheck source=lib/jobs.sh
source "$root/scripts/lib/jobs.sh"
jobs="$(build_jobs)"

# First make sure the emulated target is the one the stage claims to test.
probe_dir="$(mktemp -d)"
trap 'rm -rf "$probe_dir"' EXIT
printf '#include <cfloat>\n#include <cstdio>\nint main() { std::printf("%%d\\n", LDBL_MANT_DIG); }\n' \
  >"$probe_dir/probe.cpp"
aarch64-linux-gnu-g++ -o "$probe_dir/probe" "$probe_dir/probe.cpp"
mant="$(timeout 60 qemu-aarch64 -L "$sysroot" "$probe_dir/probe")"
if [[ "$mant" != 113 ]]; then
  echo "expected a 113-bit long double significand on aarch64, got '$mant'" >&2
  exit 1
fi
echo "aarch64 long double significand: $mant bits"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/aarch64-linux-gnu.cmake" \
  -DGLOKSON_BUILD_GUI=OFF -DGLOKSON_BUILD_TESTS=ON \
  -DGLOKSON_GTEST_SOURCE_DIR=/usr/src/googletest
cmake --build "$build" -j "$jobs"

# Every executable built must be an ARM64 binary, or qemu would be proving nothing.
mapfile -t executables < <(find "$build/tests" -type d -name CMakeFiles -prune -o \
  -type f -perm -u+x -exec sh -c 'file -b "$1" | grep -q "^ELF"' sh {} \; -print)
if ((${#executables[@]} == 0)); then
  echo "no test executables were built in $build/tests" >&2
  exit 1
fi
for exe in "${executables[@]}"; do
  if ! file -b "$exe" | grep -q 'ARM aarch64'; then
    echo "$exe is not an aarch64 executable: $(file -b "$exe")" >&2
    exit 1
  fi
done
echo "aarch64 test executables: ${executables[*]#"$build/"}"

# ctest runs each test through the toolchain's emulator, qemu-aarch64.
ctest --test-dir "$build" --output-on-failure --no-tests=error -j "$jobs" --timeout 600
