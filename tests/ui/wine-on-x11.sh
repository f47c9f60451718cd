#!/usr/bin/env bash
# Runs one Windows window test under Wine on a display of its own (on-x11.sh), for what only a
# real window hears, with a Wine server of its own: a server still up after a test without a
# display keeps a desktop without one, where no window can be made. The test must run alone.
# Usage: wine-on-x11.sh ROOT PREFIX-FOLDER TEST-PROGRAM [ARGUMENTS...]
set -euo pipefail
root="$1"
base="$2"
shift 2
# shellcheck source=../../scripts/lib/wine.sh
source "$root/scripts/lib/wine.sh"
wine_environment "$base"
wineserver -w
status=0
"$root/tests/ui/on-x11.sh" "$root" "$root/scripts/lib/wine-run.sh" "$base" "$@" || status=$?
# Nor may the desktop made on that display outlive it for the tests after.
wineserver -w
exit "$status"
