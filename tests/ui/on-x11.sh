#!/usr/bin/env bash
# Runs one window test program under its own Xvfb on the X11 platform: for what only X11 has
# (the middle-click selection). Usage: on-x11.sh ROOT TEST-PROGRAM [ARGUMENTS...]
set -euo pipefail
root="$1"
shift
# shellcheck source=../../scripts/lib/session.sh
source "$root/scripts/lib/session.sh"
session_start --wm none
export QT_QPA_PLATFORM=xcb
# Only matters under LeakSanitizer, and only for what the X11 platform brings along.
export LSAN_OPTIONS="suppressions=$root/tests/ui/lsan-x11.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
"$@"
