#!/usr/bin/env bash
# Builds the libFuzzer target with clang under ASan+UBSan and runs it for N seconds (default 60),
# through the fuzz workflow preset; a finding is left in build-fuzz/fuzz/ to replay.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck source=lib/common.sh
source "$root/scripts/lib/common.sh"
cd "$root"
GLOKSON_FUZZ_SECONDS="${1:-${GLOKSON_FUZZ_SECONDS:-60}}" cmake --workflow --preset fuzz
