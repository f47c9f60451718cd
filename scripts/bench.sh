#!/usr/bin/env bash
# Builds in release mode (the bench preset) and prints the benchmark figures: the logic, start-up
# time and memory against a bare Qt window, timed and in Callgrind's instruction counts, memory at
# absurd dpi settings, then huge pastes, long typing and forged banner headers in the real
# windows, and on a private Xvfb the pastes and drops from programs that answer slowly or never.
# Every row is run even after one fails; the script then ends with status 1 and names them.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck source=lib/session.sh
source "$root/scripts/lib/session.sh"
# shellcheck source=lib/russian-locale.sh
source "$root/scripts/lib/russian-locale.sh"
"$root/scripts/install-deps.sh"
build="$root/build-bench"
(cd "$root" && cmake --workflow --preset bench)

# Qt's font warnings (a line for each face and script without OpenType tables, a thousand in
# all) go to a log of their own, so that the tables stay readable; anything else to stderr.
logs="$build/bench-logs"
mkdir -p "$logs"
font_log="$logs/qt-font-warnings.log"
: >"$font_log"
font_warnings_aside() {
  awk -v aside="$font_log" '
    /OpenType support missing|^qt\.qpa\.fonts|^QFont(Database)?[: ]|[Ff]ontconfig/ {
      print >>aside; fflush(aside); next
    }
    { print >"/dev/stderr"; fflush("/dev/stderr") }'
}
failed=()
# Runs one part of the figures (the command after its name), its errors sorted as above; a part
# that fails is named at the end.
row() {
  local name="$1"
  shift
  if ! { "$@" 2>&1 >&3 3>&- | font_warnings_aside; } 3>&1; then
    echo "bench: $name FAILED" >&2
    failed+=("$name")
  fi
}

row "logic" "$build/bench/logic_bench" "$@"
# Start-up: the program against the bare Qt window with the same controls, in alternating rounds
# on an Xvfb of its own with JWM, to the map and to the first answered _NET_WM_PING; in Russian,
# so that the program reads Qt's Russian catalogue as a pupil's does.
bench_startup() (
  russian_locale "$build"
  session_start --wm jwm
  echo
  env "${russian_env[@]}" "$build/bench/startup/startup_timer" \
    --rounds "${GLOKSON_STARTUP_ROUNDS:-21}" "$build/glokson2" --against "$build/bench/bare_qt_window"
)
# The same start-ups in Callgrind's instruction counts, which the machine's load cannot move.
bench_callgrind() {
  echo
  "$root/bench/startup_callgrind.sh" --rounds "${GLOKSON_CALLGRIND_ROUNDS:-4}" "$build"
}
if [[ -x "$build/bench/startup/startup_timer" ]] && command -v Xvfb >/dev/null; then
  row "start-up, timed" bench_startup
  row "start-up, Callgrind" bench_callgrind
fi
if [[ -x "$build/glokson2" ]] && command -v Xvfb >/dev/null; then
  # The dpi held in range and the window fitted to the screen: memory at absurd settings.
  echo
  row "memory at absurd dpi" "$root/bench/screen_memory.sh" "$build/glokson2"
fi
# The X11 rows on their own Xvfb (no window manager), stopped again when the subshell ends.
bench_x11() (
  session_start --wm none
  echo
  QT_QPA_PLATFORM=xcb "$1" --x11
)
# The offscreen rows get a runtime folder of their own, as a desktop login gives one.
bench_offscreen() (
  make_work
  mkdir -m 0700 "$work/runtime"
  echo
  XDG_RUNTIME_DIR="$work/runtime" "$1"
)
if [[ -x "$build/bench/input/input_bench" ]]; then
  # Each case runs in a fresh offscreen process, so one case's memory never counts for the next.
  row "pastes, typing and banner headers" bench_offscreen "$build/bench/input/input_bench"
  row "pastes from other programs on X11" bench_x11 "$build/bench/input/input_bench"
fi

echo
echo "Qt's font warnings: $(wc -l <"$font_log") lines in ${font_log#"$root"/}"
if ((${#failed[@]})); then
  echo "bench: ${#failed[@]} part(s) failed:" >&2
  printf '  %s\n' "${failed[@]}" >&2
  exit 1
fi
