#!/usr/bin/env bash
# Runs one window test program under its own Xvfb on the X11 platform: for what only X11 has
# (the middle-click selection, Xft.dpi, a window manager's frame). Usage:
#   on-x11.sh ROOT TEST-PROGRAM [ARGUMENTS...]
# GLOKSON_TEST_SCREEN gives the screen (WIDTHxHEIGHTxDEPTH), GLOKSON_TEST_XFT_DPI an Xft.dpi
# resource, and GLOKSON_TEST_WM=jwm a window manager.
set -euo pipefail
root="$1"
shift
fail() {
  echo "on-x11: $*" >&2
  exit 1
}
# shellcheck source=../../scripts/lib/x-session.sh
source "$root/scripts/lib/x-session.sh"
work="$(mktemp -d)"
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT
# No reset when a client leaves: the resources set below outlive xrdb.
start_xvfb -screen 0 "${GLOKSON_TEST_SCREEN:-1280x1024x24}" -noreset
if [[ -n "${GLOKSON_TEST_XFT_DPI:-}" ]]; then
  echo "Xft.dpi: $GLOKSON_TEST_XFT_DPI" | xrdb -nocpp -merge || fail "xrdb could not set Xft.dpi"
fi
case "${GLOKSON_TEST_WM:-}" in
  "") ;;
  jwm) start_jwm ;;
  *) fail "unknown window manager $GLOKSON_TEST_WM" ;;
esac
export QT_QPA_PLATFORM=xcb
# Only matters under LeakSanitizer, and only for what the X11 platform brings along.
export LSAN_OPTIONS="suppressions=$root/tests/ui/lsan-x11.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
"$@"
