#!/usr/bin/env bash
# Runs a Windows program of the build under Wine in the test prefix kept in folder $1; ctest and
# GoogleTest's discovery call it as the cross-compiling emulator.
set -euo pipefail
base="$1"
shift
# shellcheck source=wine.sh
source "$(dirname "${BASH_SOURCE[0]}")/wine.sh"
wine_environment "$base"
# The prefix and its settings are made by the wine-prefix stage (scripts/stages/wine-prefix.sh);
# the path to the DLLs is the one thing a test run needs that Windows would find beside the program.
[[ -f "$base/ready" ]] || fail "no test prefix in $base; the wine-prefix stage makes it"
WINEPATH="$(cat "$base/winepath")"
export WINEPATH
make_work

# On a loaded machine a Wine program now and then loses its connection to the Wine server as the
# server ends between programs ("wine client error"). Such a run, and only such, is run once more.
status=0
"$(wine_binary)" "$@" >"$work/out" 2>"$work/err" || status=$?
if ((status != 0)) && grep -qF 'wine client error' "$work/out" "$work/err"; then
  echo "wine-run: the program lost the Wine server (status $status); running it once more" >&2
  status=0
  "$(wine_binary)" "$@" >"$work/out" 2>"$work/err" || status=$?
fi
cat "$work/out"
cat "$work/err" >&2
exit "$status"
