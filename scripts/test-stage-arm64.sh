#!/usr/bin/env bash
# CI stage: the Raspberry Pi (ARM64) build made on this PC. Runs the logic and window tests under
# qemu user mode, checks the arm64 package against the PC's, drives the real ARM64 program under
# Xvfb with a window manager, and checks that the emulated programs wrote nothing of the host's.
# shellcheck source-path=SCRIPTDIR
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build-arm64"
# The PC package, made exactly as the package stage makes it, so that stage finds it built.
pc_build="$root/build-pkg"
# shellcheck source=lib/jobs.sh
source "$root/scripts/lib/jobs.sh"
# shellcheck source=lib/private-apt.sh
source "$root/scripts/lib/private-apt.sh"
# shellcheck source=lib/host-writes.sh
source "$root/scripts/lib/host-writes.sh"
jobs="$(build_jobs)"
title='Глоксон №2'

fail() {
  # What the screen showed, once the stage's own X server runs.
  if [[ -s "${work:-}/display" ]] && import -window root "$build/failure.png" 2>/dev/null; then
    echo "arm64 stage: the screen at the failure is in $build/failure.png" >&2
  fi
  echo "arm64 stage: $*" >&2
  exit 1
}

if ! private_apt_available; then
  echo "arm64 stage: skipped, this machine's APT sources are not Debian's, so there are no arm64 packages for the sysroot"
  exit 0
fi

# shellcheck source=lib/x-session.sh
source "$root/scripts/lib/x-session.sh"
work="$(mktemp -d)"
pids=()
app=""
app_reaped=1
cleanup() {
  ((app_reaped)) || pids+=("$app")
  stop_pids
  rm -rf "$work"
}
trap cleanup EXIT
trap "exit 130" INT TERM

# What the emulated programs could write of the host's: fontconfig's caches above all.
host_state() {
  local dir
  for dir in /var/cache/fontconfig "$HOME/.cache/fontconfig" "$HOME/.cache/mesa_shader_cache" \
    "$HOME/.cache/qtshadercache-arm64-little_endian-lp64" "$HOME/.config/QtProject"; do
    if [[ -e "$dir" ]]; then
      find "$dir" -printf '%p %s %T@\n' | sort
    else
      echo "$dir absent"
    fi
  done
}
# As root, the emulated programs run with the host's home and /var/cache overlaid, so every write
# they attempt there is caught, whatever else runs on the machine; otherwise the host's caches
# are listed before and after, which another program writing them meanwhile would fail.
guarded=()
if [[ "$(id -u)" == 0 ]]; then
  # The check must be able to fail: a write made through it has to show, and not reach the host.
  probe="$HOME/.cache/fontconfig/glokson-host-writes-probe"
  (host_writes_exec "$work/writes-probe" -- sh -c 'mkdir -p "${1%/*}" && : >"$1"' sh "$probe")
  host_writes_found "$work/writes-probe" | grep -qxF "$probe" ||
    fail "the host-writes check did not catch a deliberate write of $probe"
  [[ ! -e "$probe" ]] || fail "the deliberate write of $probe reached the host"
  guarded=(host_writes_exec "$work/writes" "$root" "$(cache_dir)" "$work" --)
else
  host_state >"$work/host-before"
fi

"$root/scripts/build-arm64.sh"
sysroot="$build/sysroot"
mapfile -t debs < <(find "$build/package" -maxdepth 1 -name 'glokson2_*_arm64.deb')
((${#debs[@]} == 1)) || fail "expected one glokson2_<version>_arm64.deb in $build/package, found ${#debs[@]}"
deb="${debs[0]}"
# Emptied, so the cache found there at the end is this run's.
rm -rf "$build/fontconfig/cache"
mkdir -p "$build/fontconfig/cache"

echo "-- the emulated target"
# First make sure the emulated target is the one the stage claims to test: ARM64's long double
# has a 113-bit significand, so a result that leaned on the x87 80-bit format would differ.
printf '#include <cfloat>\n#include <cstdio>\nint main() { std::printf("%%d\\n", LDBL_MANT_DIG); }\n' \
  >"$work/probe.cpp"
aarch64-linux-gnu-g++ --sysroot="$sysroot" -o "$work/probe" "$work/probe.cpp"
mant="$(timeout 60 qemu-aarch64 -L "$sysroot" "$work/probe")"
[[ "$mant" == 113 ]] || fail "expected a 113-bit long double significand on aarch64, got '$mant'"
echo "aarch64 long double significand: $mant bits"

# Every executable built must be an ARM64 binary, or qemu would be proving nothing.
mapfile -t executables < <(find "$build/tests" "$build/glokson2" -type d -name CMakeFiles -prune -o \
  -type f -perm -u+x -exec sh -c 'file -b "$1" | grep -q "^ELF"' sh {} \; -print)
((${#executables[@]} > 1)) || fail "no test executables were built in $build/tests"
for exe in "${executables[@]}"; do
  file -b "$exe" | grep -q 'ARM aarch64' || fail "$exe is not an aarch64 executable: $(file -b "$exe")"
done
echo "aarch64 executables: ${executables[*]#"$build/"}"

echo "-- logic and window tests under qemu"
# The emulated tests get a home of their own; ctest runs each through the toolchain's emulator.
mkdir -p "$work/home"
# In a subshell: the guard takes the place of the process that calls it.
("${guarded[@]}" env HOME="$work/home" XDG_CACHE_HOME="$work/home/.cache" XDG_CONFIG_HOME="$work/home/.config" \
  ctest --test-dir "$build" --output-on-failure --no-tests=error -j "$jobs" --timeout 900)
ui_tests="$(HOME="$work/home" ctest --test-dir "$build" -N -L ui)"
grep -q 'Total Tests: [1-9]' <<<"$ui_tests" || fail "the window tests were not part of the ARM64 build"

echo "-- the package beside the PC's"
cmake -S "$root" -B "$pc_build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DGLOKSON_BUILD_TESTS=OFF >/dev/null
cmake --build "$pc_build" -j "$jobs" --target glokson2
cpack --config "$pc_build/CPackConfig.cmake" -B "$work/pc-package" >/dev/null
pc_deb="$(find "$work/pc-package" -maxdepth 1 -name "glokson2_*_$(dpkg --print-architecture).deb")"
[[ -f "$pc_deb" ]] || fail "cpack made no PC package"
dpkg-deb -I "$deb"
[[ "$(dpkg-deb -f "$deb" Architecture)" == arm64 ]] || fail "$(basename "$deb") is not for arm64"
[[ "$(dpkg-deb -f "$deb" Version)" == "$(dpkg-deb -f "$pc_deb" Version)" ]] ||
  fail "the arm64 package's version differs from the PC package's"
depends="$(dpkg-deb -f "$deb" Depends)"
pc_depends="$(dpkg-deb -f "$pc_deb" Depends)"
[[ "$depends" == "$pc_depends" ]] ||
  fail "the arm64 package's Depends differ from the PC package's: '$depends' vs '$pc_depends'"
grep -Eq '(^|, )libqt6widgets6 \(>= [^)]+\)' <<<"$depends" ||
  fail "Depends lacks a computed libqt6widgets6 version: $depends"
echo "Depends, as the PC package's: $depends"
dpkg-deb -c "$deb" | awk '{ print $1, $6 }' | sort >"$work/files-arm64"
dpkg-deb -c "$pc_deb" | awk '{ print $1, $6 }' | sort >"$work/files-pc"
diff -u "$work/files-pc" "$work/files-arm64" || fail "the two packages do not hold the same files"
dpkg-deb -x "$deb" "$work/root"
program="$work/root/usr/bin/glokson2"
file -b "$program" | grep -q 'ARM aarch64' || fail "the packaged program is $(file -b "$program")"

echo "-- the packaged ARM64 program under Xvfb"
start_xvfb
start_jwm
# A locale whose decimal symbol is ".", as the expected outputs have it.
"${guarded[@]}" env HOME="$work/home" XDG_CACHE_HOME="$work/home/.cache" XDG_CONFIG_HOME="$work/home/.config" \
  LC_ALL=C.UTF-8 LANG=C.UTF-8 \
  QT_PLUGIN_PATH="$sysroot/usr/lib/aarch64-linux-gnu/qt6/plugins" \
  FONTCONFIG_FILE="$build/fontconfig/fonts.conf" \
  qemu-aarch64 -L "$sysroot" "$program" >"$work/app.log" 2>&1 &
app=$!
app_reaped=0
started=$SECONDS
wid=""
wait_for 60 find_window "$title" || fail "no visible \"$title\" window within 60 s: $(cat "$work/app.log")"
printf -- '-- window 0x%x "%s" after %d s\n' "$wid" "$title" "$((SECONDS - started))"
wait_for 20 managed "$wid" || fail "the window manager does not manage the window"
xdotool windowactivate --sync "$wid" >/dev/null 2>&1 || true
active() { [[ "$(xdotool getactivewindow 2>/dev/null)" == "$wid" ]]; }
wait_for 20 active || fail "the window did not become the active window"

keys() { xdotool key --clearmodifiers --delay 40 "$@"; }
type_text() { xdotool type --clearmodifiers --delay 40 -- "$1"; }
clipboard() { xclip -o -selection clipboard 2>/dev/null; }
clipboard_is() { [[ "$(clipboard)" == "$1" ]]; }
# Copies the focused box's text and expects $2 there ($1 names the box). Each box expected
# differs from the one read before, so a copy that did not happen cannot pass.
expect_box() {
  keys ctrl+a ctrl+c
  wait_for 10 clipboard_is "$2" || fail "$1 shows '$(clipboard)', expected '$2'"
  echo "$1: $2"
}
# Types the inputs into «Вход 1» and «Вход 2», tabs over both outputs to «Обработать», presses
# it with the space bar, then reads «Выход 2» and «Выход 1» tabbing back.
session_case() {
  type_text "$1"
  keys Tab
  type_text "$2"
  keys Tab Tab Tab space
  keys shift+Tab
  expect_box "$1, $2 → Выход 2" "$4"
  keys shift+Tab
  expect_box "$1, $2 → Выход 1" "$3"
}
session_case 93 1 2 9.64365076099296
# How the emulated program looks, kept beside the build for a glance.
import -window root "$build/session.png"
# From «Выход 1» over «Выход 2» and «Обработать» to «Очистить входы и выходы», which empties
# the boxes and gives «Вход 1» the focus.
keys Tab Tab Tab space
session_case 18 -7 -14 4.24264068711929

close_expecting_success "$wid" 30

echo "-- nothing of the host's written"
if ((${#guarded[@]})); then
  if host_writes_found "$work/writes"; then
    fail "the emulated programs wrote or tried to write the host's files above"
  fi
else
  host_state >"$work/host-after"
  diff -u "$work/host-before" "$work/host-after" ||
    fail "the emulated programs changed the host's caches or settings (above)"
fi
[[ -n "$(find "$build/fontconfig/cache" -name '*.cache-*' -print -quit)" ]] ||
  fail "fontconfig wrote no cache in $build/fontconfig/cache, so it read some other configuration"
echo "the host's caches are as they were; the emulated fontconfig's cache is in $build/fontconfig/cache"
