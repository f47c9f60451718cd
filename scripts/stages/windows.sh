#!/usr/bin/env bash
# Stage: on the windows-build stage's Windows build of glokson2, runs its logic and window
# tests under Wine (in the wine-prefix stage's prefix), then installs the installer silently into
# a fresh prefix, uses the installed program by keyboard under Xvfb (outputs, a live change of
# the decimal symbol, 144 dpi), checks what JWM offers its window and does with a desktop's
# requests, and that the installer and the uninstaller leave it whole while it runs; closes it
# through its close box; refuses an older version's installer over it unless told, uninstalls it
# as deployment tools do and checks that nothing is left after a restart; then
# walks the installer's and uninstaller's pages over a copy in a folder of its own, checks them
# for Russian and the folders for what uninstalling leaves, and expects the installer to refuse
# an older version and Windows 8.1 in one box each, and to log the refusals of a silent install.
set -euo pipefail
root="${GLOKSON_SOURCE_DIR:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}"
# shellcheck source=../lib/session.sh
source "$root/scripts/lib/session.sh"
# shellcheck source=../lib/private-apt.sh
source "$root/scripts/lib/private-apt.sh"
# shellcheck source=../lib/wine.sh
source "$root/scripts/lib/wine.sh"
title='Глоксон №2'
windows_stage_start NSIS exe
older_installer="$older"

echo "-- the tests under Wine"
# Each label must select tests: the logic tests are found by running their program under Wine,
# so an empty list would otherwise pass silently.
cd "$root"
ctest --preset windows-logic
ctest --preset windows-ui

echo "-- the zip holds the program and what it loads"
zip_listing="$(unzip -Z1 "$zip")"
# Qt's Windows style is qwindowsvistastyle.dll in 6.4 and qmodernwindowsstyle.dll in 6.8: the one
# this Qt built.
styles=("$build"/qt/plugins/styles/*.dll)
((${#styles[@]} == 1)) && [[ -f "${styles[0]}" ]] || fail "expected one style plugin in Qt's build: ${styles[*]}"
shipped=(glokson2.exe Qt6Core.dll Qt6Gui.dll Qt6Widgets.dll platforms/qwindows.dll
  "styles/${styles[0]##*/}" libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
for file in "${shipped[@]}"; do
  grep -qx "$name/$file" <<<"$zip_listing" || fail "the zip lacks $file"
done

# --- The licences of the libraries shipped: licenses/ in the zip and in the installed folder ---
# Checks program folder $1 (scripts/lib/check-notices.py). The first time, it also shows on a
# copy that the check refuses a list with one library's entry (winpthreads') left out.
check_licences() {
  local folder="$1" copy="$work/licences-refused" out
  python3 "$root/scripts/lib/check-notices.py" "$folder"
  [[ -z "${licences_refusal_shown:-}" ]] || return 0
  licences_refusal_shown=1
  rm -rf "$copy"
  cp -al "$folder" "$copy"
  rm "$copy/licenses/README.txt"
  python3 - "$folder/licenses/README.txt" "$copy/licenses/README.txt" <<'PY'
import sys
text = open(sys.argv[1], "rb").read().decode("utf-8-sig")
kept = [block for block in text.split("\r\n\r\n") if "libwinpthread-1.dll" not in block]
if len(kept) != len(text.split("\r\n\r\n")) - 1:
    sys.exit("no single entry of the list names libwinpthread-1.dll")
open(sys.argv[2], "wb").write("\r\n\r\n".join(kept).encode("utf-8-sig"))
PY
  if out="$(python3 "$root/scripts/lib/check-notices.py" "$copy" 2>&1)"; then
    fail "the licence check passed a list without winpthreads"
  fi
  grep -qF 'libwinpthread-1.dll is named in no entry' <<<"$out" ||
    fail "the licence check refused the list without winpthreads for another reason: $out"
  echo "   (and refuses the list without winpthreads' entry)"
  rm -rf "$copy"
}
echo "-- the zip's licences"
unzip -q "$zip" -d "$work/zip"
check_licences "$work/zip/$name"
# --- end of the licences' check ---

echo "-- installing silently into a fresh prefix"
wine_fresh_prefix "$build/wine/install"
"$wine" "$(wine_path "$installer")" /S >"$work/install.log" 2>&1 || fail "the installer failed: $(cat "$work/install.log")"
wineserver -w
dir="$drive_c/Program Files/Glokson2"
for file in "${shipped[@]}" Uninstall.exe; do
  [[ -f "$dir/$file" ]] || fail "the installer did not install $file: $(cat "$work/install.log")"
done
echo "-- the installed folder's licences"
check_licences "$dir"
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
# Value $1 of the uninstall entry, "" when it is missing.
entry_value() { wine_reg_value "$uninstall_key" "$1"; }
# Runs Windows command line $1 from a batch file, as a deployment script would (NSIS takes /D= and
# _?= only unquoted, and an argument of cmd's own would reach it with its quotes escaped); sets
# status to its exit status.
run_line() {
  printf '%s\r\nexit /b %%errorlevel%%\r\n' "$1" | iconv -f UTF-8 -t CP866 >"$work/line.bat"
  status=0
  "$wine" cmd /c "$(wine_path "$work/line.bat")" >"$work/line.log" 2>&1 || status=$?
}
# Runs installer $1 silently with the arguments after it, and waits for the Wine server to end.
run_silently() {
  run_line "$(wine_path "$1") ${*:2}"
  wineserver -w
}
# The log of failed silent installs, in the account's %TEMP%, as UTF-8; removed once read.
failure_log() {
  local log
  log="$(find "$drive_c/users" -path '*/Temp/glokson2-install.log')"
  [[ -n "$log" ]] || return 0
  iconv -f UTF-16 -t UTF-8 "$log" | tr -d '\r'
  rm "$log"
}
# What deployment and inventory tools read: the size in KiB, and the command that removes the
# program silently and returns when it is done.
size="$(entry_value EstimatedSize)"
python3 - "$dir" "${size:-none}" <<'PY' || fail "EstimatedSize is ${size:-missing}, the folder holds $(du -sk "$dir")"
import os, sys
folder, size = sys.argv[1], sys.argv[2]
files = [os.path.join(d, f) for d, _, names in os.walk(folder) for f in names]
kib = sum(os.path.getsize(f) for f in files) / 1024
sys.exit(0 if size.startswith("0x") and abs(int(size, 16) - kib) <= len(files) + 1 else 1)
PY
quiet="$(entry_value QuietUninstallString)"
[[ "$quiet" == '"C:\Program Files\Glokson2\Uninstall.exe" /S _?=C:\Program Files\Glokson2' ]] ||
  fail "QuietUninstallString is \"$quiet\""
[[ "$(entry_value DisplayVersion)" == "$version" ]] || fail "DisplayVersion is $(entry_value DisplayVersion)"
echo "   EstimatedSize $((size)) KiB; QuietUninstallString $quiet"

echo "-- running the installed program"
at_exit wineserver -k
session_start --wm jwm
program='C:\Program Files\Glokson2\glokson2.exe'
helpers="$build/build/tests/windows"

# Starts the installed program and sets wid to its window. Wine's window belongs to its own
# process rather than the one started here, so it is found by title alone; the display is this
# stage's own. A Wine server still ending after the last command would drop the program's
# connection ("wine client error"), so that one is waited for first.
start_program() {
  wineserver -w
  session_run "$work/app.log" "$wine" "$program"
  wid="$(find_window "" "$title")" || fail "the program showed no window: $(cat "$work/app.log")"
}
close_program() {
  close_expecting_success "$session_pid" "$wid"
  wineserver -w
}
expect() { expect_device_case "$wid" "$@"; }

# The client area of window $wid, in pixels.
client_size() { xdotool getwindowgeometry "$wid" | sed -n 's/^ *Geometry: //p'; }

start_program
expect "4 5"
expect "93 1"
expect "2 0"
# The regional settings change the decimal symbol while the program runs.
set_symbol() {
  local code
  code="$("$wine" "$(wine_path "$helpers/set_decimal_symbol.exe")" "$1" 2>"$work/helper.log" | tr -d '\r')"
  [[ "$code" == "$2" ]] || fail "the decimal symbol could not be set to $1: $code $(cat "$work/helper.log")"
}
set_symbol '#' U+0023
expect "2 0" "#"
set_symbol ',' U+002C
expect "2 0"
size96="$(client_size)"
close_program
echo "-- client area $size96 at 96 dpi"

# At 144 dpi the forms take a font of MulDiv(11, 144, 96) = 17 px instead of 11 and scale with
# its text height, so the window grows by about 17/11; were Qt to scale as well it would be
# about 2.25 times the size, and an unaware process would not grow at all.
wine_reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 144 /f
# Qt says which awareness it asks Windows for: the embedded qt.conf is the only way it can
# learn of dpiawareness=1, since the program gives it no options.
# Qt 6.4 logs it as "qt.qpa.windows: setProcessDpiAwareness 1", 6.8 as
# "qt.qpa.window: setProcessDpiAwareness QtWindows::DpiAwareness::System".
wine_user_env QT_LOGGING_RULES 'qt.qpa.windows.debug=true;qt.qpa.window.debug=true'
wine_user_env QT_FORCE_STDERR_LOGGING 1
start_program
awareness="$("$wine" "$(wine_path "$helpers/window_dpi.exe")" glokson2.exe 2>&1 | tr -d '\r')"
[[ "$awareness" == *" dpi=144" ]] || fail "the window does not see 144 dpi: $awareness"
grep -aqE 'setProcessDpiAwareness (1|QtWindows::DpiAwareness::System)\s*$' "$work/app.log" ||
  fail "Qt did not ask for system-dpi awareness: $(grep -a 'DpiAwareness' "$work/app.log")"
size144="$(client_size)"
expect "93 1"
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

# ---- JWM's controls on Wine's window --------------------------------------------------------
# Wine makes the X window's hints from the Windows styles Qt chose: JWM's buttons and its answers
# to maximise, full-screen and resize requests, as on Linux. GLOKSON_DESKTOP_SHOTS=DIR keeps the
# title bar.
# shellcheck source=../lib/window-controls.sh
source "$root/scripts/lib/window-controls.sh"
start_program
wm="JWM (Wine)" app="$session_pid"
check_controls "$wid" "main window"
# JWM makes Wine's window full screen, so its undoing is the program's own.
[[ "$controls_full_screen" == "taken, then undone" ]] || fail "JWM did not take the full-screen request"
[[ -z "${GLOKSON_DESKTOP_SHOTS:-}" ]] || title_bar_shot "$wid" "$GLOKSON_DESKTOP_SHOTS/titlebar-wine-jwm.png"

echo "-- while the program runs, the installer and the uninstaller leave it whole"
# (No waiting for the Wine server here: the program keeps it.)
running='Глоксон №2 сейчас запущен. Закройте программу, чтобы установка могла её заменить.'
run_line "$(wine_path "$installer") /S"
logged="$(failure_log)"
((status == 4)) && grep -qxF "$running" <<<"$logged" ||
  fail "the installer over the running program ended with $status and logged: ${logged:-nothing}"
[[ "$(entry_value DisplayVersion)" == "$version" && -f "$dir/Uninstall.exe" ]] ||
  fail "the installer refused over the running program, but changed the copy: $(ls "$dir")"
run_line "$(entry_value QuietUninstallString)"
((status == 4)) && [[ -n "$(entry_value DisplayName)" && -f "$dir/Qt6Core.dll" ]] ||
  fail "the uninstaller of the running program ended with $status, leaving: $(ls "$dir")"
echo "   exit status 4 from both, the reason in the log, the copy whole"
close_program

echo "-- an older version over this one: refused silently, unless told"
newer='Уже установлена более новая версия Глоксона №2 ('"$version"'). Чтобы установить версию '"$older_version"', сначала удалите установленную.'
run_silently "$older_installer" /S
((status == 3)) || fail "the installer of $older_version over $version ended with $status, not 3: $(cat "$work/line.log")"
[[ "$(entry_value DisplayVersion)" == "$version" ]] || fail "the installer of $older_version replaced $version"
logged="$(failure_log)"
grep -qxF "$newer" <<<"$logged" && grep -qF "/S" <<<"$logged" ||
  fail "the failure log does not say why the install of $older_version was refused: ${logged:-no log}"
run_silently "$older_installer" /S /ALLOWDOWNGRADE
((status == 0)) || fail "the installer of $older_version with /ALLOWDOWNGRADE ended with $status"
[[ "$(entry_value DisplayVersion)" == "$older_version" && -f "$dir/glokson2.exe" ]] ||
  fail "the installer of $older_version with /ALLOWDOWNGRADE did not replace $version"
[[ -z "$(failure_log)" ]] || fail "a successful install wrote the failure log"
echo "   exit status 3 and the reason in %TEMP%\\glokson2-install.log; /ALLOWDOWNGRADE installs $older_version"

echo "-- uninstalling silently as deployment tools do"
quiet="$(entry_value QuietUninstallString)"
run_line "$quiet"
# Nothing is waited for here: its return must be the end of the removal.
((status == 0)) || fail "the QuietUninstallString ended with $status: $(cat "$work/line.log")"
[[ ! -e "$dir/glokson2.exe" && -z "$(entry_value DisplayName)" ]] ||
  fail "the QuietUninstallString returned before the removal was done: $(ls "$dir" 2>&1)"
[[ ! -e "$dir" || "$(ls -A "$dir")" == Uninstall.exe ]] || fail "left behind: $(cd "$dir" && find . | tr '\n' ' ')"
wineserver -w
echo "   returned after the removal; then a restart"
"$wine" wineboot -r >"$work/restart.log" 2>&1 || fail "Wine did not restart: $(cat "$work/restart.log")"
wineserver -w
[[ ! -e "$dir" ]] || fail "left behind after a restart: $(cd "$dir" && find . | tr '\n' ' ')"
"$wine" reg query "$uninstall_key" >/dev/null 2>&1 && fail "the uninstaller is still registered"
wine_drive_listing >"$work/files-after"
left="$(comm -13 "$work/files-before" "$work/files-after")"
[[ -z "$left" ]] || fail "left behind in the prefix after a restart: $left"
# Wine's registry files spell other letters as \x escapes; the names have ASCII parts.
if grep -Ei 'glokson|project team' "$WINEPREFIX/system.reg" "$WINEPREFIX/user.reg"; then
  fail "the registry still names the program"
fi
echo "-- uninstalled; nothing is left in the prefix or its registry"

# ---- The installer as a teacher sees it: its pages, an older copy, the folders it made -------

# Walks installer or uninstaller $2 (a Windows path, its arguments after it) through its pages,
# pressing Next as a teacher would, and writes every page's texts to $1.
# GLOKSON_INSTALLER_SHOTS=DIR keeps a screenshot of each page there.
walk_pages() {
  local log="$1" shots=() bmp
  shift
  if [[ -n "${GLOKSON_INSTALLER_SHOTS:-}" ]]; then
    mkdir -p "$GLOKSON_INSTALLER_SHOTS"
    shots=(--shots "$(wine_path "$GLOKSON_INSTALLER_SHOTS/$(basename "$log" .txt)")")
  fi
  "$wine" "$(wine_path "$helpers/installer_pages.exe")" "${shots[@]}" "$@" >"$log" 2>"$log.err" ||
    fail "the pages of $1 did not go through: $(cat "$log" "$log.err")"
  for bmp in "${GLOKSON_INSTALLER_SHOTS:-/nonexistent}"/*.bmp; do
    [[ -f "$bmp" ]] && convert "$bmp" "${bmp%.bmp}.png" && rm "$bmp"
  done
  return 0
}

# Checks the texts walk_pages wrote to $1: $3 pages, the last one finished with exit status 0,
# no licence page, and no Latin letter on any page but in install path $2, which the folder
# page (when there is one) must offer.
expect_russian_pages() {
  python3 - "$@" <<'PY' || fail "the pages are not Russian throughout; all their texts: $(cat "$1")"
import re, sys
log, path, pages = sys.argv[1], sys.argv[2], int(sys.argv[3])
seen, wrong, offered, code = [], [], False, None
allowed = re.compile(re.escape(path) + r"\\?", re.IGNORECASE)
for line in open(log, encoding="utf-8"):
    line = line.rstrip("\r\n")
    if line.startswith("exit "):
        code = int(line.split()[1])
        continue
    page, control, text = line.split("\t", 2)
    if page not in seen:
        seen.append(page)
    if control == "Edit" and text.rstrip("\\").lower() == path.lower():
        offered = True
    if re.search("[A-Za-z]", allowed.sub("", text)) or re.search("лицензи", text, re.IGNORECASE):
        wrong.append(line)
for line in wrong:
    print("   not for a teacher:", line)
if seen != [f"page {n}" for n in range(1, pages + 1)]:
    print(f"   expected {pages} pages and no message box, saw: {seen}")
    wrong.append(seen)
if code != 0:
    print(f"   exit status {code}")
    wrong.append(code)
if not offered:
    print(f"   no page offered {path}")
    wrong.append(path)
sys.exit(1 if wrong else 0)
PY
  echo "   $(grep -c '^page' "$1") texts on $3 pages, Russian throughout"
}

# The Start menu's folder for the program holds its shortcut and the uninstaller's, named so.
expect_start_menu() {
  local folder
  folder="$(find "$drive_c" -path "*/Start Menu/Programs/$title" -type d)"
  [[ -n "$folder" ]] || fail "no Start menu folder \"$title\""
  [[ "$(cd "$folder" && ls | sort | tr '\n' '|')" == "$title.lnk|Удалить $title.lnk|" ]] ||
    fail "the Start menu folder holds: $(ls "$folder")"
}

# Runs the installer silently with /D=$1. NSIS takes /D= only unquoted, and Wine would quote an
# argument with spaces, so the command line is given whole to cmd, as typed at a prompt.
install_silently_into() {
  "$wine" cmd /c "$installer_windows /S /D=$1" >"$work/install-silent.log" 2>&1 ||
    fail "the installer failed: $(cat "$work/install-silent.log")"
  wineserver -w
}

installer_windows="$(wine_path "$installer")"
echo "-- a silent install into folders the installer makes, then the pages over it"
# C:\Школа is there before, and stays; the installer makes "Учебные программы" in it.
mkdir "$drive_c/Школа"
school='C:\Школа\Учебные программы\Глоксон №2'
school_dir="$drive_c/Школа/Учебные программы/Глоксон №2"
install_silently_into "$school"
[[ -f "$school_dir/glokson2.exe" ]] || fail "nothing was installed in $school"
# The new copy replaces the old one, in its folder, without a question.
walk_pages "$work/install-pages.txt" "$installer_windows"
expect_russian_pages "$work/install-pages.txt" "$school" 4
[[ -f "$school_dir/glokson2.exe" && ! -e "$dir" ]] || fail "the second install did not replace the first in $school"
# An older version is refused in one box, before any page, and changes nothing.
walk_pages "$work/older.txt" "$(wine_path "$older_installer")"
wineserver -w
grep -qxF "message 1"$'\t'"Static"$'\t'"$newer" "$work/older.txt" &&
  ! grep -qE '^(page|message 2)' "$work/older.txt" && [[ "$(tail -n1 "$work/older.txt")" == "exit 3" ]] ||
  fail "the installer of $older_version did not refuse to replace $version in one box: $(cat "$work/older.txt")"
[[ "$(entry_value DisplayVersion)" == "$version" && -z "$(failure_log)" ]] ||
  fail "the refused installer of $older_version changed the copy or logged a failure it showed"
echo "   «$newer», exit status 3"
# reg.exe writes in the console's code page, 866 for Russian.
"$wine" reg query "$uninstall_key" /v InstallLocation 2>&1 | iconv -f CP866 -t UTF-8 | grep -qF "$school" ||
  fail "the copy is not registered in $school"
expect_start_menu

echo "-- the uninstaller's pages"
walk_pages "$work/uninstall-pages.txt" "$school\\Uninstall.exe"
# The uninstaller's copy of itself may still be removing files.
wineserver -w
expect_russian_pages "$work/uninstall-pages.txt" "$school" 2
[[ -d "$drive_c/Школа" && -z "$(ls -A "$drive_c/Школа")" ]] ||
  fail "the uninstaller should leave C:\\Школа, empty: $(cd "$drive_c" && find Школа)"
rmdir "$drive_c/Школа"

echo "-- Windows 8.1 is refused"
wine_windows_version win81
walk_pages "$work/refusal.txt" "$installer_windows"
wineserver -w
refusal='Глоксон №2 работает только в 64-разрядной Windows 10 версии 1809 или новее.'
grep -qxF "message 1"$'\t'"Static"$'\t'"$refusal" "$work/refusal.txt" &&
  ! grep -qE '^(page|message 2)' "$work/refusal.txt" && [[ "$(tail -n1 "$work/refusal.txt")" == "exit 2" ]] ||
  fail "the installer did not refuse Windows 8.1 in one box: $(cat "$work/refusal.txt")"
[[ ! -e "$dir" && -z "$(find "$drive_c" -name 'glokson2*')" ]] || fail "the refused installer installed something"
echo "   «$refusal», exit status 2"
run_silently "$installer" /S
logged="$(failure_log)"
((status == 2)) && grep -qxF "$refusal" <<<"$logged" ||
  fail "the silent installer on Windows 8.1 ended with $status and logged: ${logged:-nothing}"
echo "   silently: exit status 2, and the reason in the log"

wine_drive_listing >"$work/files-after-pages"
left="$(comm -13 "$work/files-before" "$work/files-after-pages" | grep -vE '^\./users/[^/]+/(AppData/Local/)?Temp/~nsu[0-9A-Za-z]*\.tmp$' || true)"
[[ -z "$left" ]] || fail "left behind in the prefix: $left"
if grep -Ei 'glokson|project team' "$WINEPREFIX/system.reg" "$WINEPREFIX/user.reg"; then
  fail "the registry still names the program"
fi

windows_stage_host_unchanged
