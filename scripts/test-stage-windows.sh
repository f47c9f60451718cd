#!/usr/bin/env bash
# CI stage: builds glokson2 for Windows, runs its logic and window tests under Wine, then installs
# the installer silently into a fresh prefix, uses the installed program by keyboard under Xvfb
# (outputs, a live change of the decimal symbol, 144 dpi), closes it through its close box,
# uninstalls it and checks that nothing is left.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck source=lib/private-apt.sh
source "$root/scripts/lib/private-apt.sh"

if ! private_apt_available; then
  echo "windows stage: skipped: Qt for Windows is built from Debian's source packages, and this" \
    "machine's APT sources are not Debian's archives"
  exit 0
fi

# shellcheck source=lib/jobs.sh
source "$root/scripts/lib/jobs.sh"
# shellcheck source=lib/x-session.sh
source "$root/scripts/lib/x-session.sh"
# shellcheck source=lib/wine.sh
source "$root/scripts/lib/wine.sh"

build="${GLOKSON_WIN_BUILD:-$root/build-win}"
jobs="$(build_jobs)"
title='Глоксон №2'
installer="$build/package/glokson2-1.1-win64.exe"
zip="$build/package/glokson2-1.1-win64.zip"

fail() {
  echo "windows stage: $*" >&2
  exit 1
}

work="$(mktemp -d)"
pids=()
app=""
app_reaped=1
cleanup() {
  local pid
  ((app_reaped)) || pids+=("$app")
  for pid in "${pids[@]}"; do
    kill "$pid" 2>/dev/null || true
  done
  for pid in "${pids[@]}"; do
    wait "$pid" 2>/dev/null || true
  done
  # Only the install prefix's server: the test prefix's ended with ctest.
  if [[ -n "${WINEPREFIX:-}" ]]; then wineserver -k 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# What Wine and fontconfig would write on the host if they were not kept in the build folder.
host_home="$HOME"
host_paths=("$host_home/.wine" "$host_home/.cache/fontconfig" "$host_home/.local/share/applications"
  "$host_home/.config/menus" "$host_home/.local/share/icons" /var/cache/fontconfig)
touch "$work/host-mark"
host_state() {
  local path
  for path in "${host_paths[@]}"; do
    if [[ -e "$path" ]]; then
      echo "$path exists"
      find "$path" -newer "$work/host-mark" 2>/dev/null | sed 's/$/ changed/'
    else
      echo "$path absent"
    fi
  done
}
host_state | grep -v ' changed$' >"$work/host-before"

"$root/scripts/build-windows.sh"
for package in "$zip" "$installer"; do
  [[ -s "$package" ]] || fail "no $package"
done

echo "-- the tests under Wine"
# On a loaded machine a Wine program now and then loses its connection to the Wine server as
# the server ends between tests ("wine client error"). Only such failures are run once more.
if ! ctest --test-dir "$build/build" --output-on-failure -j "$jobs" 2>&1 | tee "$work/ctest.log"; then
  grep -q "wine client error" "$work/ctest.log" || fail "tests failed under Wine"
  echo "-- running again the tests that lost the Wine server"
  ctest --test-dir "$build/build" --output-on-failure --rerun-failed
fi
# The logic tests are found by running the test program, so an empty list would pass silently.
count="$(ctest --test-dir "$build/build" -N | sed -n 's/^Total Tests: //p')"
((count > 20)) || fail "only $count tests were found"
listing="$(ctest --test-dir "$build/build" -N)"
grep -q "ui.tst_main_window" <<<"$listing" || fail "the window tests are missing"

echo "-- the zip holds the program and what it loads"
zip_listing="$(python3 -c 'import sys, zipfile; print("\n".join(zipfile.ZipFile(sys.argv[1]).namelist()))' "$zip")"
shipped=(glokson2.exe Qt6Core.dll Qt6Gui.dll Qt6Widgets.dll platforms/qwindows.dll
  styles/qwindowsvistastyle.dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
for file in "${shipped[@]}"; do
  grep -qx "glokson2-1.1-win64/$file" <<<"$zip_listing" || fail "the zip lacks $file"
done

echo "-- installing silently into a fresh prefix"
inst="$build/wine/install"
rm -rf "$inst"
wine_environment "$inst"
wine="$(wine_binary)"
wine_prefix_init
wineserver -w
drive_c="$WINEPREFIX/drive_c"
snapshot() {
  (cd "$drive_c" && find . -path ./windows -prune -o -print | sort)
}
snapshot >"$work/files-before"
"$wine" "$(wine_path "$installer")" /S >"$work/install.log" 2>&1 || fail "the installer failed: $(cat "$work/install.log")"
wineserver -w
dir="$drive_c/Program Files/Glokson2"
for file in "${shipped[@]}" Uninstall.exe; do
  [[ -f "$dir/$file" ]] || fail "the installer did not install $file: $(cat "$work/install.log")"
done
mapfile -t shortcuts < <(find "$drive_c" -path '*/Start Menu/Programs/*' -name "$title.lnk")
((${#shortcuts[@]} == 1)) || fail "expected one \"$title\" shortcut in the Start menu, found ${#shortcuts[@]}"
link_text="$(strings -a "${shortcuts[0]}" && strings -a -el "${shortcuts[0]}")"
grep -qiF 'C:\Program Files\Glokson2\glokson2.exe' <<<"$link_text" ||
  fail "the Start menu shortcut does not start glokson2.exe"
echo "   ${shortcuts[0]#"$drive_c/"}"
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\glokson2'
"$wine" reg query "$uninstall_key" >"$work/uninstall-key.txt" 2>&1 ||
  fail "no uninstaller is registered under $uninstall_key"
grep -q 'UninstallString.*Uninstall.exe' "$work/uninstall-key.txt" || fail "no UninstallString: $(cat "$work/uninstall-key.txt")"
grep -q 'DisplayIcon.*glokson2.exe' "$work/uninstall-key.txt" || fail "no DisplayIcon: $(cat "$work/uninstall-key.txt")"

echo "-- running the installed program"
start_xvfb
start_jwm
program='C:\Program Files\Glokson2\glokson2.exe'
helpers="$build/build/tests/windows"

start_program() {
  "$wine" "$program" >"$work/app.log" 2>&1 &
  app=$!
  app_reaped=0
  wid=""
  wait_for 60 find_wine_window "$title" || fail "no visible \"$title\" window within 60 s: $(cat "$work/app.log")"
  wait_for 20 managed "$wid" || fail "the window manager does not manage the window"
  xdotool windowactivate --sync "$wid" >/dev/null 2>&1 || true
  wait_for 10 focused || fail "the window did not take the keyboard focus"
}
# Wine's window belongs to its own process rather than the one started here, so it is looked up
# by title alone; the display is this stage's own.
find_wine_window() {
  wid="$(xdotool search --all --onlyvisible --name "^$1\$" 2>/dev/null | head -n1)"
  [[ -n "$wid" ]]
}
focused() { [[ "$(xdotool getactivewindow 2>/dev/null)" == "$wid" ]]; }

close_program() {
  # wmctrl asks the window manager to close the window, which sends it WM_DELETE_WINDOW just as
  # a click on the close box does.
  wmctrl -i -c "$wid"
  wait_for 30 app_ended || fail "the program was still running 30 s after its window was closed"
  local status=0
  wait "$app" || status=$?
  app_reaped=1
  ((status == 0)) || fail "the program exited with status $status: $(cat "$work/app.log")"
  wineserver -w
}

keys() { xdotool key --delay 60 "$@"; }
type_text() { xdotool type --delay 60 "$1"; }

# The text of the edit box that has the focus: tabbing in selects it all, Ctrl+C copies it.
# A marker put on the clipboard first tells an empty box from a copy that did not happen.
clipboard() { xclip -selection clipboard -o 2>/dev/null || true; }
copied() { [[ "$(clipboard)" != "$marker" ]]; }
focused_text() {
  marker="-no copy $RANDOM-"
  printf '%s' "$marker" | xclip -selection clipboard -i
  keys ctrl+c
  if wait_for 5 copied; then clipboard; fi
}

# Focus starts in Edit1; tab order Edit1, Edit2, Edit3, Edit4, Button1. Types both inputs,
# presses Button1 with the space bar and reads Edit3 and Edit4 into out1 and out2; the focus
# ends in Edit1.
process() {
  keys ctrl+a
  type_text "$1"
  keys Tab ctrl+a
  type_text "$2"
  keys Tab Tab Tab space
  sleep 0.3
  keys shift+Tab
  out2="$(focused_text)"
  keys shift+Tab
  out1="$(focused_text)"
  keys shift+Tab shift+Tab
}
expect() {
  process "$1" "$2"
  [[ "$out1" == "$3" && "$out2" == "$4" ]] ||
    fail "inputs $1 and $2 gave \"$out1\" and \"$out2\", expected \"$3\" and \"$4\""
  echo "   $1, $2 -> $out1, $out2"
}

# The client area of window $wid, in pixels.
client_size() { xdotool getwindowgeometry "$wid" | sed -n 's/^ *Geometry: //p'; }

start_program
expect 4 5 10 2
expect 93 1 2 9,64365076099296
expect 2 0 0 1,4142135623731
# The regional settings change the decimal symbol while the program runs.
set_symbol() {
  local code
  code="$("$wine" "$(wine_path "$helpers/set_decimal_symbol.exe")" "$1" 2>"$work/helper.log" | tr -d '\r')"
  [[ "$code" == "$2" ]] || fail "the decimal symbol could not be set to $1: $code $(cat "$work/helper.log")"
}
set_symbol '#' U+0023
expect 2 0 0 1#4142135623731
set_symbol ',' U+002C
expect 2 0 0 1,4142135623731
size96="$(client_size)"
close_program
echo "-- closed through the close box, exit status 0; client area $size96 at 96 dpi"

# At 144 dpi the forms take a font of MulDiv(11, 144, 96) = 17 px instead of 11 and scale with
# its text height, so the window grows by about 17/11; were Qt to scale as well it would be
# about 2.25 times the size, and an unaware process would not grow at all.
wine_reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 144 /f
# Qt says which awareness it asks Windows for: the embedded qt.conf is the only way it can
# learn of dpiawareness=1, since the program gives it no options.
wine_user_env QT_LOGGING_RULES 'qt.qpa.windows.debug=true'
wine_user_env QT_FORCE_STDERR_LOGGING 1
wineserver -w
start_program
awareness="$("$wine" "$(wine_path "$helpers/window_dpi.exe")" glokson2.exe 2>&1 | tr -d '\r')"
[[ "$awareness" == *" dpi=144" ]] || fail "the window does not see 144 dpi: $awareness"
grep -aqE 'setProcessDpiAwareness 1\s*$' "$work/app.log" ||
  fail "Qt did not ask for system-dpi awareness: $(grep -a 'DpiAwareness' "$work/app.log")"
size144="$(client_size)"
expect 93 1 2 9,64365076099296
close_program
for value in QT_LOGGING_RULES QT_FORCE_STDERR_LOGGING; do
  wine_reg delete 'HKCU\Environment' /v "$value" /f
done
wine_reg delete 'HKCU\Control Panel\Desktop' /v LogPixels /f
python3 - "$size96" "$size144" <<'PY' || fail "the window at 144 dpi is $size144, at 96 dpi $size96"
import sys
(w1, h1), (w2, h2) = (map(int, s.split("x")) for s in sys.argv[1:3])
ratio = 17 / 11
for small, large in ((w1, w2), (h1, h2)):
    if not 0.88 * ratio <= large / small <= 1.12 * ratio:
        sys.exit(1)
PY
# Wine makes every process per-monitor aware before it starts and refuses a change, so the
# awareness it reports is Wine's (2), where Windows would report 1.
echo "-- at 144 dpi: Qt asked for system-dpi awareness; the window says $awareness; client area $size144"

echo "-- uninstalling silently"
# The uninstaller copies itself to %TEMP% and returns at once; the server's end is its end.
"$wine" "$dir/Uninstall.exe" /S >"$work/uninstall.log" 2>&1 || fail "the uninstaller failed: $(cat "$work/uninstall.log")"
wineserver -w
[[ ! -e "$dir" ]] || fail "left behind: $(cd "$dir" && find . | tr '\n' ' ')"
"$wine" reg query "$uninstall_key" >/dev/null 2>&1 && fail "the uninstaller is still registered"
snapshot >"$work/files-after"
left="$(comm -13 "$work/files-before" "$work/files-after")"
# NSIS's uninstaller runs from a copy of itself in %TEMP%; the copy goes, its empty folder stays.
scratch="$(grep -E '^\./users/[^/]+/Temp/~nsu[0-9]*\.tmp$' <<<"$left" || true)"
if [[ -n "$scratch" ]]; then
  [[ -z "$(ls -A "$drive_c/$scratch")" ]] || fail "the uninstaller left files in $scratch"
  left="$(grep -vxF "$scratch" <<<"$left" || true)"
  echo "   (the uninstaller's own empty scratch folder %TEMP%\\${scratch##*/} stays)"
fi
[[ -z "$left" ]] || fail "left behind in the prefix: $left"
# Wine's registry files spell other letters as \x escapes; the names have ASCII parts.
if grep -Ei 'glokson|project team' "$WINEPREFIX/system.reg" "$WINEPREFIX/user.reg"; then
  fail "the registry still names the program"
fi
echo "-- uninstalled; nothing is left in the prefix or its registry"

host_state >"$work/host-after"
diff "$work/host-before" "$work/host-after" >/dev/null ||
  fail "Wine or fontconfig wrote outside the build folder: $(diff "$work/host-before" "$work/host-after")"
