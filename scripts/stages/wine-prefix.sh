#!/usr/bin/env bash
# Stage (a fixture of the windows stage): the Wine prefix the Windows tests run in
# (build-win/wine/tests), made once; scripts/lib/wine-run.sh runs each test program there.
set -euo pipefail
root="${GLOKSON_SOURCE_DIR:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}"
# shellcheck source=../lib/wine.sh
source "$root/scripts/lib/wine.sh"
base="$root/build-win/wine/tests"

# Where Windows would find the DLLs beside the program: Qt's (the link windows-qt makes), and the
# MinGW runtime's that the compiler links against.
dll_dirs=("$root/build-win/qt/bin")
for dll in libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll; do
  found="$(x86_64-w64-mingw32-g++-posix -print-file-name="$dll")"
  [[ "$found" == /* && -f "$found" ]] || fail "the MinGW runtime lacks $dll"
  dll_dirs+=("$(dirname "$found")")
done

wine_environment "$base"
if [[ ! -f "$base/ready" ]]; then
  echo "-- making the Wine prefix for the tests in $base"
  wine_prefix_init
  # The offscreen platform on Windows reads font files from one folder, not the system's list.
  rm -rf "$base/fonts"
  mkdir -p "$base/fonts"
  find /usr/share/fonts/truetype -name '*.ttf' -exec ln -sf -t "$base/fonts" {} +
  # Without a console Qt would write its messages to the debugger, where no one reads them.
  wine_user_env QT_FORCE_STDERR_LOGGING 1
  wine_user_env QT_QPA_FONTDIR "$(wine_path "$base/fonts")"
  wineserver -w
  echo win10 >"$base/ready"
fi
# A prefix made before it was set reports Windows 7.
if [[ "$(cat "$base/ready")" != win10 ]]; then
  wine_windows_version win10
  wineserver -w
  echo win10 >"$base/ready"
fi
for dir in "${dll_dirs[@]}"; do printf '%s;' "$(wine_path "$dir")"; done >"$base/winepath"
echo "-- $base is ready"
