#!/usr/bin/env bash
# Installs what is missing, checks the tree's habits (lint), then builds and runs every test
# through CMake's presets: the native build, the sanitizer build, the multi-config build and the
# fuzzer, each a workflow preset, and then the stages, which ctest runs as tests labelled stage.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=scripts/lib/common.sh
source "$root/scripts/lib/common.sh"
"$root/scripts/install-deps.sh"
cd "$root"

# First, so that a misplaced blank fails in seconds rather than after the builds.
echo "== lint"
scripts/lint.sh

for workflow in native asan fuzz; do
  echo "== $workflow (cmake --workflow --preset $workflow)"
  cmake --workflow --preset "$workflow"
done

echo "== stages (ctest --preset stages)"
ctest --preset stages
for stage in scripts/test-stage-*.sh; do
  [[ -e "$stage" ]] || continue
  echo "== $(basename "$stage" .sh)"
  "$stage"
done
echo "All test stages passed."
