#!/usr/bin/env bash
# Stage: the Windows Installer package. Reads in its tables what Wine cannot show (per machine
# only, its codes, the icon, the Russian texts), then under Wine, in a fresh prefix: installs a
# lower version into a folder of the administrator's choosing, upgrades it, runs the installed
# program, refuses a downgrade and Windows 8.1, keeps one copy of a version installed twice,
# refuses the NSIS installer over its copy and itself over the NSIS installer's copy, and
# removes itself leaving nothing.
set -euo pipefail
root="${GLOKSON_SOURCE_DIR:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}"
# shellcheck source=../lib/session.sh
source "$root/scripts/lib/session.sh"
# shellcheck source=../lib/private-apt.sh
source "$root/scripts/lib/private-apt.sh"
# shellcheck source=../lib/wine.sh
source "$root/scripts/lib/wine.sh"
# shellcheck source=../lib/msitools.sh
source "$root/scripts/lib/msitools.sh"
title='Глоксон №2'
windows_stage_start External msi
PATH="$(msitools_bin):$PATH"
older_msi="$older"

echo "-- the tables: what Wine cannot show"
# The product code each version must have, from the table of released versions.
recorded_code="$(sed -e 's/#.*//' "$root/packaging/msi/product-codes.txt" | awk -v v="$version" '$1 == v { print $2 }')"
[[ -n "$recorded_code" ]] || fail "packaging/msi/product-codes.txt has no product code for $version"
for package in "$msi" "$older_msi"; do
  dump="$work/dump-$(basename "$package" .msi)"
  mkdir -p "$dump"
  (cd "$dump" && msidump -t -s "$package" >/dev/null) || fail "msidump could not read $package"
  msiinfo suminfo "$package" >"$dump/suminfo.txt"
done
python3 - "$work/dump-$name" "$work/dump-glokson2-$older_version-win64" "$recorded_code" \
  "$root/resources/MAINICON.ico" "$title" <<'PY' || fail "the MSI's tables are not as an assignment to computers needs them"
import os, sys
current, older, recorded, icon, title = sys.argv[1:6]
problems = []

def table(dump, name):
    path = os.path.join(dump, name + ".idt")
    if not os.path.exists(path):
        return []
    lines = open(path, "rb").read().decode("utf-8").split("\r\n")
    columns = lines[0].split("\t")
    return [dict(zip(columns, line.split("\t"))) for line in lines[3:] if line]

def properties(dump):
    return {row["Property"]: row["Value"] for row in table(dump, "Property")}

mine, theirs = properties(current), properties(older)
if mine.get("ALLUSERS") != "1":
    problems.append(f"ALLUSERS is {mine.get('ALLUSERS')!r}, not 1")
if mine.get("ProductCode") != recorded:
    problems.append(f"the product code is {mine.get('ProductCode')}, the table says {recorded}")
if theirs.get("ProductCode") == mine.get("ProductCode"):
    problems.append("the lower version has the same product code")
if not mine.get("UpgradeCode") or theirs.get("UpgradeCode") != mine.get("UpgradeCode"):
    problems.append(f"the upgrade codes differ: {mine.get('UpgradeCode')}, {theirs.get('UpgradeCode')}")
upgrades = table(current, "Upgrade")
if not upgrades or any(row["UpgradeCode"] != mine.get("UpgradeCode") for row in upgrades):
    problems.append(f"the Upgrade table does not find the product's own family: {upgrades}")
if mine.get("ProductName") != title:
    problems.append(f"the product's name is {mine.get('ProductName')!r}")
# Per machine alone: HKLM and no folder of a user's own.
for row in table(current, "Registry"):
    if row["Root"] != "2":
        problems.append(f"registry row {row['Registry']} has root {row['Root']}, not HKLM")
roots = sorted(row["Directory"] for row in table(current, "Directory")
               if row["Directory_Parent"] in ("", "TARGETDIR"))
if roots != ["ProgramFiles64Folder", "ProgramMenuFolder", "TARGETDIR"]:
    problems.append(f"the folders at the top are {roots}")
for row in table(current, "Component"):
    if not int(row["Attributes"] or 0) & 256:
        problems.append(f"component {row['Component']} is not 64-bit")
shortcuts = table(current, "Shortcut")
if len(shortcuts) != 1 or not shortcuts[0]["Target"].startswith("[#") or shortcuts[0]["Name"] != title:
    problems.append(f"expected one shortcut «{title}» to a file, not advertised: {shortcuts}")
# The texts came through in Russian (wixl empties them without WINDOWS_LANGUAGE=ru).
for row in table(current, "LaunchCondition"):
    if "Глоксон" not in row["Description"]:
        problems.append(f"the launch condition {row['Condition']} has no Russian text: {row['Description']!r}")
codepage = open(os.path.join(current, "_ForceCodepage.idt"), "rb").read().split()
if b"1251" not in codepage:
    problems.append(f"the database's code page is not 1251: {codepage}")
summary = open(os.path.join(current, "suminfo.txt"), encoding="utf-8").read()
if "Template: x64;1049" not in summary:
    problems.append("the summary's template is not x64;1049")
if mine.get("ARPPRODUCTICON") != "glokson2.ico" or \
        open(os.path.join(current, "Icon", "Icon.glokson2.ico"), "rb").read() != open(icon, "rb").read():
    problems.append("the uninstall entry's icon is not the program's")
for problem in problems:
    print("   " + problem)
sys.exit(1 if problems else 0)
PY
echo "   ALLUSERS=1, HKLM only, 64-bit, product code $recorded_code as recorded, one upgrade code, the icon"

echo "-- a fresh prefix"
wine_fresh_prefix "$build/wine/msi"
# Runs Windows command line $1 from a batch file and sets status to its exit status, which cmd
# prints: Wine passes only its low 8 bits on to Linux, and Windows Installer's are 1603 and the like.
run_line() {
  printf '@echo off\r\n%s\r\necho exit status %%errorlevel%%\r\n' "$1" | iconv -f UTF-8 -t CP866 >"$work/line.bat"
  "$wine" cmd /c "$(wine_path "$work/line.bat")" >"$work/line.log" 2>&1 || true
  wineserver -w
  status="$(tr -d '\r' <"$work/line.log" | sed -n 's/^exit status //p' | tail -n1)"
  [[ -n "$status" ]] || fail "no exit status from: $1: $(cat "$work/line.log")"
}
# Windows Installer's own log of the last msiexec run, as UTF-8. (Wine's says nothing of a
# refusal's reason, which Windows writes there; the boxes show it.)
msi_log="$work/msiexec.log"
msiexec() {
  rm -f "$msi_log"
  run_line "msiexec $* /l*v $(wine_path "$msi_log")"
}
logged() { iconv -f CP1251 -t UTF-8 "$msi_log" | tr -d '\r'; }
uninstall_root='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall'
# The MSI's uninstall entries, one per product code installed.
entries() {
  { "$wine" reg query "$uninstall_root" 2>/dev/null || true; } | tr -d '\r' | grep -F '{' || true
}

echo "-- version $older_version into a folder of the administrator's choosing, then $version over it"
# C:\Школа is there before and stays; the install makes "Учебные программы" in it.
mkdir "$drive_c/Школа"
school='C:\Школа\Учебные программы\Глоксон №2'
school_dir="$drive_c/Школа/Учебные программы/Глоксон №2"
msiexec /i "$(wine_path "$older_msi")" /qn "INSTALLDIR=\"$school\""
((status == 0)) || fail "the MSI of $older_version ended with $status: $(logged | tail -n 20)"
[[ -f "$school_dir/glokson2.exe" ]] || fail "nothing was installed in $school"
msiexec /i "$(wine_path "$msi")" /qn
((status == 0)) || fail "the upgrade to $version ended with $status: $(logged | tail -n 20)"
mapfile -t installed < <(entries)
((${#installed[@]} == 1)) || fail "expected one uninstall entry after the upgrade, found: ${installed[*]}"
entry="${installed[0]}"
[[ "$entry" == *"\\$recorded_code" ]] || fail "the entry is $entry, not $recorded_code's"
[[ "$(wine_reg_value "$entry" DisplayVersion)" == "$version" ]] ||
  fail "the upgrade left version $(wine_reg_value "$entry" DisplayVersion)"
[[ ! -e "$drive_c/Program Files/Glokson2" ]] || fail "the upgrade did not keep the chosen folder"
echo "   one entry, $version, still in $school"

echo "-- the installed folder holds the zip's files, the licences among them"
python3 - "$zip" "$name" "$school_dir" <<'PY' || fail "the installed folder is not the zip's"
import os, sys, zipfile
archive, top, folder = sys.argv[1:4]
wanted = {n[len(top) + 1:]: n for n in zipfile.ZipFile(archive).namelist() if not n.endswith("/")}
found = {os.path.relpath(os.path.join(d, f), folder).replace(os.sep, "/")
         for d, _, names in os.walk(folder) for f in names}
if set(wanted) != found:
    sys.exit(f"only in the zip: {sorted(set(wanted) - found)}; only installed: {sorted(found - set(wanted))}")
with zipfile.ZipFile(archive) as z:
    for path, member in wanted.items():
        if z.read(member) != open(os.path.join(folder, path), "rb").read():
            sys.exit(f"{path} differs from the zip's")
PY
python3 "$root/scripts/lib/check-notices.py" "$school_dir"

echo "-- the uninstall entry and the Start menu"
python3 - "$(wine_reg_value "$entry" Size)" "$school_dir" <<'PY' || fail "the entry's size is $(wine_reg_value "$entry" Size), the folder holds $(du -sk "$school_dir")"
import os, sys
files = [os.path.join(d, f) for d, _, names in os.walk(sys.argv[2]) for f in names]
kib = sum(os.path.getsize(f) for f in files) / 1024
sys.exit(0 if sys.argv[1].isdigit() and abs(int(sys.argv[1]) - kib) <= 1 else 1)
PY
publisher="$(cpack_setting "$build/build" CPACK_PACKAGE_VENDOR)"
[[ "$(wine_reg_value "$entry" DisplayName)" == "$title" && "$(wine_reg_value "$entry" Publisher)" == "$publisher" ]] ||
  fail "the entry names $(wine_reg_value "$entry" DisplayName) by $(wine_reg_value "$entry" Publisher)"
[[ "$(wine_reg_value "$entry" InstallLocation)" == "$school\\" ]] ||
  fail "the entry's InstallLocation is $(wine_reg_value "$entry" InstallLocation)"
# Wine keeps the icon where Windows does, but writes no DisplayIcon for it.
cmp -s "$drive_c/windows/Installer/$recorded_code/glokson2.ico" "$root/resources/MAINICON.ico" ||
  fail "Windows Installer did not keep the program's icon for the entry"
mapfile -t shortcuts < <(find "$drive_c" -path '*/Start Menu/Programs/*' -name "$title.lnk")
((${#shortcuts[@]} == 1)) || fail "expected one \"$title\" shortcut in the Start menu, found ${#shortcuts[@]}"
# A shortcut keeps its target's whole path in the system's ANSI code page, 1251 for Russian.
python3 - "${shortcuts[0]}" "$school\\glokson2.exe" <<'PY' || fail "the Start menu shortcut does not start the installed program"
import sys
data = open(sys.argv[1], "rb").read().lower()
sys.exit(0 if sys.argv[2].encode("cp1251").lower() in data else 1)
PY
# (Wine puts it in the user's Start menu; Windows, with ALLUSERS=1, in the common one.)
echo "   $(wine_reg_value "$entry" Size) KiB by «$publisher», the icon kept, ${shortcuts[0]#"$drive_c/"}"

echo "-- running the installed program"
at_exit wineserver -k
session_start --wm jwm
wineserver -w
session_run "$work/app.log" "$wine" "$school\\glokson2.exe"
wid="$(find_window "" "$title")" || fail "the program showed no window: $(cat "$work/app.log")"
expect_device_case "$wid" "93 1"
close_expecting_success "$session_pid" "$wid"
wineserver -w

helpers="$build/build/tests/windows"
# Runs program $2 (a Windows path, its arguments after it) with its windows walked, writing
# their texts to $1 (tests/windows/installer_pages.cpp).
walk() {
  local log="$1"
  shift
  "$wine" "$(wine_path "$helpers/installer_pages.exe")" "$@" >"$log" 2>"$log.err" ||
    fail "the windows of $1 did not go through: $(cat "$log" "$log.err")"
  wineserver -w
}
# Expects the texts walk wrote to $1 to be one message box saying $2, and exit status $3.
expect_one_box() {
  grep -qxF "message 1"$'\t'"Static"$'\t'"$2" "$1" && ! grep -qE '^(page|message 2)' "$1" &&
    [[ "$(tail -n1 "$1")" == "exit $3" ]] || fail "expected one box «$2» and exit status $3: $(cat "$1")"
  echo "   «$2», exit status $3"
}
unchanged() {
  mapfile -t now < <(entries)
  [[ "${now[*]}" == "$entry" && "$(wine_reg_value "$entry" DisplayVersion)" == "$version" &&
    -f "$school_dir/glokson2.exe" ]] || fail "$1 changed the installed copy: ${now[*]}"
}

echo "-- $older_version over $version: refused"
newer='Уже установлена более новая версия Глоксона №2. Чтобы установить эту версию, сначала удалите установленную.'
msiexec /i "$(wine_path "$older_msi")" /qn
((status == 1603)) || fail "the MSI of $older_version over $version ended with $status, not 1603"
unchanged "the refused downgrade"
echo "   silently: exit status 1603"
walk "$work/older.txt" 'C:\windows\system32\msiexec.exe' /i "$(wine_path "$older_msi")"
expect_one_box "$work/older.txt" "$newer" 1603
unchanged "the refused downgrade"
# Wine now and then forgets the upgrade code of a copy a major upgrade installed, and then
# MajorUpgrade sees no newer copy; the package's own record must refuse it still.
upgrade_code="$(python3 - "$work/dump-$name/Property.idt" <<'PY'
import sys
for line in open(sys.argv[1], encoding="utf-8"):
    if line.startswith("UpgradeCode\t"):
        g = line.split("\t")[1].strip().strip("{}").replace("-", "")
        # Windows Installer's registry spelling: each part's hex digits reversed, then pairs.
        parts = [g[0:8][::-1], g[8:12][::-1], g[12:16][::-1]]
        parts += [g[i:i + 2][::-1] for i in range(16, 32, 2)]
        print("".join(parts))
PY
)"
[[ -n "$upgrade_code" ]] || fail "no UpgradeCode in the MSI's properties"
registered="$("$wine" reg query 'HKLM\Software\Classes\Installer\UpgradeCodes' 2>/dev/null | tr -d '\r' |
  grep -F 'UpgradeCodes\' || true)"
[[ -z "$registered" || "${registered^^}" == *"\\$upgrade_code" ]] ||
  fail "the upgrade code is registered as $registered, not $upgrade_code"
for key in 'HKLM\Software\Classes\Installer\UpgradeCodes' \
  'HKLM\Software\Microsoft\Windows\CurrentVersion\Installer\UpgradeCodes'; do
  wine_reg delete "$key\\$upgrade_code" /f || true
done
msiexec /i "$(wine_path "$older_msi")" /qn
((status == 1603)) || fail "with the upgrade code forgotten, the MSI of $older_version over $version ended with $status"
unchanged "the refused downgrade"
echo "   and with the upgrade code forgotten, as Wine does now and then: exit status 1603"

echo "-- $version again: the same copy, no second one"
msiexec /i "$(wine_path "$msi")" /qn
((status == 0)) || fail "the MSI of $version over itself ended with $status"
unchanged "installing $version again"

echo "-- the NSIS installer over the MSI's copy: refused"
by_msi="Глоксон №2 уже установлен в папку $school из пакета MSI. Чтобы установить его этой программой, сначала удалите установленный."
run_line "$(wine_path "$installer") /S"
((status == 5)) || fail "the NSIS installer over the MSI's copy ended with $status, not 5"
log="$(find "$drive_c/users" -path '*/Temp/glokson2-install.log')"
[[ -n "$log" ]] && iconv -f UTF-16 -t UTF-8 "$log" | tr -d '\r' | grep -qxF "$by_msi" ||
  fail "the NSIS installer's failure log does not say why: $( [[ -z "$log" ]] || iconv -f UTF-16 -t UTF-8 "$log")"
rm "$log"
unchanged "the NSIS installer"
if "$wine" reg query "$uninstall_root\\glokson2" >/dev/null 2>&1; then
  fail "the refused NSIS installer registered itself"
fi
echo "   silently: exit status 5, the reason in its log"
walk "$work/nsis-over-msi.txt" "$(wine_path "$installer")"
expect_one_box "$work/nsis-over-msi.txt" "$by_msi" 5
find "$drive_c/users" -path '*/Temp/glokson2-install.log' -delete

echo "-- removing it silently"
msiexec /x "$(wine_path "$msi")" /qn
((status == 0)) || fail "the removal ended with $status: $(logged | tail -n 20)"
[[ -d "$drive_c/Школа" && -z "$(ls -A "$drive_c/Школа")" ]] ||
  fail "the removal should leave C:\\Школа, empty: $(cd "$drive_c" && find Школа)"
rmdir "$drive_c/Школа"
# Wine's registry files spell other letters as \x escapes; the names have ASCII parts.
if grep -Ei 'glokson|project team' "$WINEPREFIX/system.reg" "$WINEPREFIX/user.reg"; then
  fail "the registry still names the program"
fi
wine_drive_listing >"$work/files-after"
left="$(comm -13 "$work/files-before" "$work/files-after")"
[[ -z "$left" ]] || fail "left behind in the prefix: $left"
echo "   nothing is left in the prefix or its registry, the folders it made included"

echo "-- Windows 8.1: refused"
wine_windows_version win81
msiexec /i "$(wine_path "$msi")" /qn
too_old='Глоксон №2 работает только в 64-разрядной Windows 10 версии 1809 или новее.'
((status == 1603)) || fail "the MSI on Windows 8.1 ended with $status: $(logged | tail -n 20)"
[[ -z "$(entries)" && ! -e "$drive_c/Program Files/Glokson2" ]] || fail "the MSI installed on Windows 8.1"
walk "$work/too-old.txt" 'C:\windows\system32\msiexec.exe' /i "$(wine_path "$msi")"
expect_one_box "$work/too-old.txt" "$too_old" 1603
wine_windows_version win10

echo "-- the MSI over the NSIS installer's copy: refused"
run_line "$(wine_path "$installer") /S"
((status == 0)) || fail "the NSIS installer ended with $status"
nsis_dir='C:\Program Files\Glokson2'
by_nsis="Глоксон №2 уже установлен в папку $nsis_dir другой программой установки (файлом .exe). Чтобы установить его из пакета MSI, сначала удалите установленный."
msiexec /i "$(wine_path "$msi")" /qn
((status == 1603)) || fail "the MSI over the NSIS installer's copy ended with $status: $(logged | tail -n 20)"
[[ -z "$(entries)" ]] || fail "the refused MSI registered itself: $(entries)"
echo "   silently: exit status 1603"
walk "$work/msi-over-nsis.txt" 'C:\windows\system32\msiexec.exe' /i "$(wine_path "$msi")"
expect_one_box "$work/msi-over-nsis.txt" "$by_nsis" 1603
[[ -z "$(entries)" && -f "$drive_c/Program Files/Glokson2/Uninstall.exe" ]] ||
  fail "the refused MSI changed the NSIS installer's copy"
run_line "\"$nsis_dir\\Uninstall.exe\" /S _?=$nsis_dir"
((status == 0)) || fail "the NSIS uninstaller ended with $status"
"$wine" wineboot -r >"$work/restart.log" 2>&1 || fail "Wine did not restart: $(cat "$work/restart.log")"
wineserver -w
wine_drive_listing >"$work/files-after"
left="$(comm -13 "$work/files-before" "$work/files-after")"
[[ -z "$left" ]] || fail "left behind in the prefix: $left"

windows_stage_host_unchanged
echo "-- the NSIS installer's copy removed; nothing of either is left"
