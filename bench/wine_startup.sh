#!/usr/bin/env bash
# Start-up under Wine: glokson2.exe against the bare Qt window, cross-built against the same Qt and
# run from one folder with the same DLLs, timed in alternating rounds (a fresh prefix, a warm
# persistent wineserver, a Russian locale, Xvfb and JWM) to the map and to the first answered ping.
# Usage: bench/wine_startup.sh [ROUNDS]   (21 unless told). Each run's output is kept in
# build-win/startup/logs; for a trace of where the time goes, set WINEDEBUG (-all unless set), say
# WINEDEBUG=+timestamp,+loaddll.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck source=../scripts/lib/session.sh
source "$root/scripts/lib/session.sh"
# shellcheck source=../scripts/lib/wine.sh
source "$root/scripts/lib/wine.sh"
rounds="${1:-21}"
build="$root/build-win/startup"
folder="$build/folder"

# Qt for Windows from the cache (built there once when missing), then the two programs alone.
"$root/scripts/build-windows.sh" --deps-only
(cd "$root" && cmake --workflow --preset windows-startup >/dev/null)
# The timer is a native X client.
(cd "$root" && cmake --preset bench >/dev/null && cmake --build build-bench --target startup_timer >/dev/null)

# The program's install folder, as the zip holds it, with the bare window beside it.
rm -rf "$folder" "$build/logs"
mkdir -p "$build/logs"
cmake --install "$build" --prefix "$folder" --strip >/dev/null
x86_64-w64-mingw32-strip -o "$folder/bare_qt_window.exe" "$build/bench/bare_qt_window.exe"

base="$root/build-win/wine/startup"
rm -rf "$base"
wine_environment "$base"
wine="$(wine_binary)"
session_start --wm jwm
wine_prefix_init
# A server that stays between the rounds, as on a desktop where Wine already runs; the first,
# uncounted round starts the prefix's desktop process.
wineserver -p
at_exit wineserver -k

echo "== start-up under Wine ($(wine --version 2>/dev/null || echo wine)), Xvfb and JWM, LANG=$LANG"
"$root/build-bench/bench/startup/startup_timer" --rounds "$rounds" --timeout 120 --logs "$build/logs" \
  --class glokson2.exe "$wine" "$(wine_path "$folder/glokson2.exe")" \
  --against --class bare_qt_window.exe "$wine" "$(wine_path "$folder/bare_qt_window.exe")"
echo "(peak RSS under Wine is that of Wine's process for the program, Wine's own share included)"
