#!/usr/bin/env bash
# Installs what is missing, checks the tree's habits (lint), then builds and runs every test
# through CMake's presets: the native build, the sanitizer build, the multi-config build and the
# fuzzer, each a workflow preset, and then the stages, which ctest runs as tests labelled stage.
# `./test.sh --debian13` runs what CI runs in its Debian 13 tree instead: lint, the native,
# sanitizer and fuzzer workflows and the stages labelled debian13 (test preset stages-debian13).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=scripts/lib/common.sh
source "$root/scripts/lib/common.sh"
workflows=(native asan multi fuzz)
stages=stages
case "$*" in
  "") ;;
  --debian13)
    workflows=(native asan fuzz)
    stages="stages-debian13"
    ;;
  *) fail "usage: ./test.sh [--debian13]" ;;
esac
"$root/scripts/install-deps.sh"
cd "$root"

# First, so that a misplaced blank fails in seconds rather than after the builds.
echo "== lint"
scripts/lint.sh

for workflow in "${workflows[@]}"; do
  echo "== $workflow (cmake --workflow --preset $workflow)"
  cmake --workflow --preset "$workflow"
done

echo "== stages (ctest --preset $stages)"
ctest --preset "$stages"
echo "All tests and stages of ./test.sh${*:+ $*} passed."
