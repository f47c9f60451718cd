#!/usr/bin/env bash
# Runs one window test program under its own Xvfb on the X11 platform: for what only X11 has
# (the middle-click selection, Xft.dpi, a window manager's frame). Usage:
#   on-x11.sh ROOT TEST-PROGRAM [ARGUMENTS...]
# GLOKSON_TEST_SCREEN gives the screen (WIDTHxHEIGHTxDEPTH), GLOKSON_TEST_XFT_DPI an Xft.dpi
# resource, and GLOKSON_TEST_WM=jwm a window manager.
set -euo pipefail
root="$1"
shift
# shellcheck source=../../scripts/lib/session.sh
source "$root/scripts/lib/session.sh"
# No reset when a client leaves: the resources set below outlive xrdb. The later -screen option
# takes the place of the session's own.
session_start --wm "${GLOKSON_TEST_WM:-none}" -screen 0 "${GLOKSON_TEST_SCREEN:-1280x1024x24}" -noreset
if [[ -n "${GLOKSON_TEST_XFT_DPI:-}" ]]; then
  echo "Xft.dpi: $GLOKSON_TEST_XFT_DPI" | xrdb -nocpp -merge || fail "xrdb could not set Xft.dpi"
fi
export QT_QPA_PLATFORM=xcb
# Only matters under LeakSanitizer, and only for what the X11 platform brings along.
export LSAN_OPTIONS="suppressions=$root/tests/ui/lsan-x11.supp:fast_unwind_on_malloc=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
"$@"
