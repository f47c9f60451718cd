#!/usr/bin/env bash
# Stage: the Raspberry Pi (ARM64) build made on this PC. Runs the logic and window tests under
# qemu user mode, checks the arm64 package against the PC's, drives the real ARM64 program under
# Xvfb with a window manager, and checks that the emulated programs wrote nothing of the host's.
set -euo pipefail
root="${GLOKSON_SOURCE_DIR:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}"
# shellcheck source=../lib/session.sh
source "$root/scripts/lib/session.sh"
# shellcheck source=../lib/private-apt.sh
source "$root/scripts/lib/private-apt.sh"
# shellcheck source=../lib/host-writes.sh
source "$root/scripts/lib/host-writes.sh"
build="$root/build-arm64"
# The PC package, made by the package-build stage.
pc_build="$root/build-pkg"
title='Глоксон №2'
private_apt_available ||
  skip "this machine's APT sources are not Debian's, so there are no arm64 packages for the sysroot"
make_work

# With the program held (SIGSTOP) while keys $3... reach the X server, as on a machine that falls
# behind for a moment, the box the keys end in must hold $2, as typed: the keys come to the
# program in one batch when it runs again. Usage: expect_held PID EXPECTED KEY...
expect_held() {
  local pid="$1" expected="$2" got
  shift 2
  kill -STOP "$pid"
  session_keys "$@"
  sleep 0.3
  kill -CONT "$pid"
  got="$(session_copy_focused)"
  [[ "$got" == "$expected" ]] || fail "held while «$*» was typed, the box holds «$got», not «$expected»"
  echo "-- held while «$*» was typed: «$got»"
}
# What the emulated programs could write of the host's: fontconfig's caches above all.
host_paths=(/var/cache/fontconfig .cache/fontconfig .cache/mesa_shader_cache
  .cache/qtshadercache-arm64-little_endian-lp64 .config/QtProject)
# As root, the emulated programs run with the host's home and /var/cache overlaid, so every write
# they attempt there is caught, whatever else runs on the machine; otherwise the folders above
# are listed before and after, which another program writing them meanwhile would fail.
guarded=()
if [[ "$(id -u)" == 0 ]]; then
  # The check must be able to fail: a write made through it, in each folder guarded, has to
  # show, and not reach the host.
  probes=("$glokson_host_home/.cache/fontconfig/glokson-host-writes-probe"
    /var/cache/fontconfig/glokson-host-writes-probe)
  (host_writes_exec "$work/writes-probe" -- sh -c \
    'for probe; do mkdir -p "${probe%/*}" && echo probe >"$probe"; done' sh "${probes[@]}")
  caught="$(host_writes_found "$work/writes-probe")" || true
  echo "-- the host-writes check on a deliberate write, as it would fail:"
  echo "$caught"
  for probe in "${probes[@]}"; do
    grep -qxF "$probe" <<<"$caught" || fail "the host-writes check did not catch a deliberate write of $probe"
    [[ ! -e "$probe" ]] || fail "the deliberate write of $probe reached the host"
  done
  # Called in a subshell (or in the background) each: the guard takes the place of its caller.
  guarded=(host_writes_exec "$work/writes" "$root" "$(cache_dir)" "$work" --)
else
  host_state "${host_paths[@]}" >"$work/host-before"
fi

"$root/scripts/build-arm64.sh"
sysroot="$build/sysroot"
deb="$(deb_file "$build" arm64)"
pc_deb="$(deb_file "$pc_build" "$(dpkg --print-architecture)")"
[[ -f "$deb" ]] || fail "no $deb"
[[ -f "$pc_deb" ]] || fail "no $pc_deb (the package-build stage makes it)"
# Emptied, so the cache found there at the end is this run's.
rm -rf "$build/fontconfig/cache"
mkdir -p "$build/fontconfig/cache"

echo "-- the emulated target"
# First make sure the emulated target is the one the stage claims to test: ARM64's long double
# has a 113-bit significand, so a result that leaned on the x87 80-bit format would differ.
printf '#include <cfloat>\n#include <cstdio>\nint main() { std::printf("%%d\\n", LDBL_MANT_DIG); }\n' \
  >"$work/probe.cpp"
aarch64-linux-gnu-g++ --sysroot="$sysroot" -o "$work/probe" "$work/probe.cpp"
mant="$("${guarded[@]}" timeout 60 qemu-aarch64 -L "$sysroot" "$work/probe")"
[[ "$mant" == 113 ]] || fail "expected a 113-bit long double significand on aarch64, got '$mant'"
echo "aarch64 long double significand: $mant bits"

# Every executable built must be an ARM64 binary, or qemu would be proving nothing.
mapfile -t executables < <(find "$build/tests" "$build/glokson2" -type d -name CMakeFiles -prune -o \
  -type f -perm -u+x -exec sh -c 'file -b "$1" | grep -q "^ELF"' sh {} \; -print)
for exe in "${executables[@]}"; do
  file -b "$exe" | grep -q 'ARM aarch64' || fail "$exe is not an aarch64 executable: $(file -b "$exe")"
done
echo "aarch64 executables: ${executables[*]#"$build/"}"

echo "-- logic and window tests under qemu"
# The emulated tests get a home of their own (the test presets point there); ctest runs each
# through the toolchain's emulator, and a label that selects no test fails.
mkdir -p "$build/home"
cd "$root"
("${guarded[@]}" ctest --preset arm64-logic)
("${guarded[@]}" ctest --preset arm64-ui)

echo "-- the package beside the PC's"
dpkg-deb -I "$deb"
[[ "$(dpkg-deb -f "$deb" Architecture)" == arm64 ]] || fail "$(basename "$deb") is not for arm64"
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

# The sysroot's dpkg database is written by hand (dpkg cannot unpack arm64 packages where the
# kernel lacks a private binfmt_misc): dpkg-shlibdeps must find in it the owner of every library
# the program links, or the package's Depends would be short.
echo "-- dpkg-shlibdeps and the sysroot's owners"
admin="$(realpath "$sysroot")/var/lib/dpkg"
mkdir -p "$work/shlibdeps/debian"
printf 'Source: glokson2\n\nPackage: glokson2\nArchitecture: arm64\n' >"$work/shlibdeps/debian/control"
shlibs="$(cd "$work/shlibdeps" && DPKG_ADMINDIR="$admin" dpkg-shlibdeps -O \
  -l"$sysroot/lib/aarch64-linux-gnu" -l"$sysroot/usr/lib/aarch64-linux-gnu" -e"$program" 2>"$work/shlibdeps.log")" ||
  fail "dpkg-shlibdeps failed on the sysroot's database: $(cat "$work/shlibdeps.log")"
shlibs="${shlibs#shlibs:Depends=}"
mapfile -t named < <(tr ',|' '\n\n' <<<"$shlibs" | sed 's/^ *//; s/[ :].*//')
mapfile -t needed < <(aarch64-linux-gnu-readelf -d "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
((${#needed[@]} > 0)) || fail "the packaged program links no library"
for lib in "${needed[@]}"; do
  path="$(realpath -e "$sysroot/usr/lib/aarch64-linux-gnu/$lib" 2>/dev/null)" ||
    path="$(realpath -e "$sysroot/lib/aarch64-linux-gnu/$lib")" || fail "the sysroot has no $lib"
  owner="$(dpkg-query --admindir="$admin" -S "$path" 2>/dev/null | sed 's/[:,].*//')" ||
    fail "the sysroot's database has no owner of $path"
  printf '%s\n' "${named[@]}" | grep -qxF "$owner" ||
    fail "dpkg-shlibdeps does not name $owner, owner of $lib: $shlibs"
done
echo "the owners of all ${#needed[@]} linked libraries in: $shlibs"

echo "-- the packaged ARM64 program under Xvfb"
# How the emulated program looked, kept beside the build.
SESSION_FAILURE_SHOT="$build/failure.png"
session_start --wm jwm
# A locale whose decimal symbol is ".", as the expected outputs have it.
session_run "$work/app.log" "${guarded[@]}" env HOME="$build/home" XDG_CACHE_HOME="$build/home/.cache" \
  XDG_CONFIG_HOME="$build/home/.config" LC_ALL=C.UTF-8 LANG=C.UTF-8 \
  QT_PLUGIN_PATH="$sysroot/usr/lib/aarch64-linux-gnu/qt6/plugins" \
  FONTCONFIG_FILE="$build/fontconfig/fonts.conf" \
  qemu-aarch64 -L "$sysroot" "$program"
app="$session_pid"
started=$SECONDS
wid="$(find_window "$app" "$title")" || fail "the program showed no window: $(cat "$work/app.log")"
printf -- '-- window 0x%x "%s" after %d s\n' "$wid" "$title" "$((SECONDS - started))"
expect_device_case "$wid" "93 1" .
import -window root "$build/session.png"
# From «Вход 1» on to «Очистить входы и выходы», which empties the boxes and gives «Вход 1» the
# focus, where the next case starts.
session_keys Tab Tab Tab Tab Tab space
expect_device_case "$wid" "18 -7" .
# The focus is in «Вход 1» (18), «Вход 2» holds -7: Tab and Shift+Tab into filled boxes, then
# into emptied ones, with digits and ASCII "-".
started=$SECONDS
expect_held "$app" 5 Tab 5
expect_held "$app" 93 shift+Tab 9 3
session_keys Tab ctrl+a BackSpace shift+Tab
expect_held "$app" -7 Tab minus 7
session_keys shift+Tab ctrl+a BackSpace Tab
expect_held "$app" 18 shift+Tab 1 8
echo "-- the held cases took $((SECONDS - started)) s"
close_expecting_success "$app" "$wid"

echo "-- nothing of the host's written"
if ((${#guarded[@]})); then
  # The probe, both test runs and the program: a run that was not guarded would pass unseen.
  runs="$(wc -l <"$work/writes/runs")"
  ((runs == 4)) || fail "$runs of the 4 emulated runs were guarded"
  if host_writes_found "$work/writes"; then
    fail "the emulated programs wrote or tried to write the host's files above"
  fi
  echo "the emulated programs wrote nothing in the host's ${host_writes_guarded[*]}, in $runs guarded runs"
else
  host_state "${host_paths[@]}" >"$work/host-after"
  diff -u "$work/host-before" "$work/host-after" ||
    fail "the emulated programs changed the host's caches or settings (above)"
  echo "the host's caches are as they were"
fi
[[ -n "$(find "$build/fontconfig/cache" -name '*.cache-*' -print -quit)" ]] ||
  fail "fontconfig wrote no cache in $build/fontconfig/cache, so it read some other configuration"
echo "the emulated fontconfig's cache is in $build/fontconfig/cache"
