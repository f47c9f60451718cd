#!/usr/bin/env bash
# Runs one window test program under its own Xvfb on the X11 platform: for what only X11 has
# (the middle-click selection). Usage: on-x11.sh ROOT TEST-PROGRAM [ARGUMENTS...]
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
start_xvfb
export QT_QPA_PLATFORM=xcb
# Only matters under LeakSanitizer, and only for what the X11 platform brings along.
export LSAN_OPTIONS="suppressions=$root/tests/ui/lsan-x11.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
"$@"
