#!/usr/bin/env bash
# Runs a Windows program of the build under Wine in the test prefix kept in folder $1; ctest and
# GoogleTest's discovery call it as the cross-compiling emulator.
set -euo pipefail
base="$1"
shift
# shellcheck source=scripts/lib/wine.sh
source "$(dirname "${BASH_SOURCE[0]}")/wine.sh"
wine_environment "$base"
# The prefix and its settings are made by scripts/build-windows.sh; the path to the DLLs is the
# one thing a test run needs that Windows would otherwise find beside the program.
[[ -f "$WINEPREFIX/system.reg" ]] || {
  echo "wine-run: no prefix in $base; run scripts/build-windows.sh" >&2
  exit 1
}
WINEPATH="$(cat "$base/winepath")"
export WINEPATH
exec "$(wine_binary)" "$@"
