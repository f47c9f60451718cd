#!/usr/bin/env bash
# Callgrind's instruction counts of start-up, the program against the bare window: the whole run
# and up to the first answered ping, each over several runs with their spread, on an Xvfb of its
# own with JWM, in the Russian locale. Every file goes to a temporary folder; --keep copies the
# profiles to a folder.
# --program measures another build of the program (an older one) against this build's bare window.
# Usage: startup_callgrind.sh [--rounds N] [--keep DIR] [--program PATH] [BUILD]   (build-bench)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck source=../scripts/lib/session.sh
source "$root/scripts/lib/session.sh"
# shellcheck source=../scripts/lib/russian-locale.sh
source "$root/scripts/lib/russian-locale.sh"
rounds=4 keep="" program=""
while (($#)); do
  case "$1" in
    --rounds) rounds="$2" && shift 2 ;;
    --keep) keep="$(realpath -m "$2")" && shift 2 ;;
    --program) program="$(realpath -m "$2")" && shift 2 ;;
    -*) fail "usage: $0 [--rounds N] [--keep DIR] [--program PATH] [BUILD]" ;;
    *) break ;;
  esac
done
build="$(realpath -m "${1:-$root/build-bench}")"
[[ "$rounds" =~ ^[1-9][0-9]*$ ]] || fail "--rounds takes a positive whole number"
command -v callgrind_control >/dev/null || fail "valgrind is missing (scripts/install-deps.sh)"
programs=("${program:-$build/glokson2}" "$build/bench/bare_qt_window"
  "$build/bench/startup/startup_timer")
for program in "${programs[@]}"; do
  [[ -x "$program" ]] || fail "$program is not built (./scripts/bench.sh builds build-bench)"
done

russian_locale "$build"
make_work
out="$work/callgrind"
mkdir -p "$out/logs"
# Each run's profile is named after its program and round; the dump at the ping is part 1
# (NAME.ROUND.1), the rest of the run, closing included, the last part (NAME.ROUND).
callgrind=(valgrind --tool=callgrind "--vgdb-prefix=$out/vgdb")
program_run=("${callgrind[@]}" "--callgrind-out-file=$out/glokson2.%q{STARTUP_TIMER_ROUND}")
bare_run=("${callgrind[@]}" "--callgrind-out-file=$out/bare.%q{STARTUP_TIMER_ROUND}")
# At the ping the timer waits while callgrind writes what the run has cost so far.
printf -v at_ping 'callgrind_control --vgdb-prefix=%q --dump=ping "$1" >>%q 2>&1' "$out/vgdb" \
  "$out/control.log"

session_start --wm jwm
# A start under callgrind takes some 50 times as long.
env "${russian_env[@]}" "${programs[2]}" --rounds "$rounds" --timeout 300 --logs "$out/logs" \
  --at-ping "$at_ping" "${program_run[@]}" "${programs[0]}" --against "${bare_run[@]}" "${programs[1]}" \
  >"$out/timer.txt" || {
  tail -n 20 "$out"/logs/*.log "$out/control.log" >&2 || true
  fail "a callgrind run failed"
}

# The instructions a profile counts.
totals() {
  local value
  value="$(sed -n 's/^totals: *//p' "$1")"
  [[ "$value" =~ ^[0-9]+$ ]] || fail "no instruction total in $1"
  echo "$value"
}
# Prints "whole ping" per run of program $1, round 0 (the warming one) left out.
counts() {
  local round ping rest
  for ((round = 1; round <= rounds; round++)); do
    [[ -f "$out/$1.$round.1" ]] || fail "the $1 run of round $round left no profile at its ping"
    ping="$(totals "$out/$1.$round.1")"
    rest="$(totals "$out/$1.$round")"
    echo "$((ping + rest)) $ping"
  done
}
counts glokson2 >"$out/glokson2.counts"
counts bare >"$out/bare.counts"

echo "Callgrind, $rounds runs each: instructions in millions, median (least–most, spread)"
LC_ALL=C awk -v rounds="$rounds" '
  function median(a, n,   i, j, t) {
    for (i = 2; i <= n; i++)
      for (j = i; j > 1 && a[j - 1] > a[j]; j--) { t = a[j]; a[j] = a[j - 1]; a[j - 1] = t }
    return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
  }
  function cell(a, n,   lo, hi, i) {
    lo = hi = a[1]
    for (i = 2; i <= n; i++) { if (a[i] < lo) lo = a[i]; if (a[i] > hi) hi = a[i] }
    return sprintf("%8.2f (%.2f–%.2f, ±%.2f)", median(a, n) / 1e6, lo / 1e6, hi / 1e6, (hi - lo) / 2e6)
  }
  FNR == 1 { file++ }
  { whole[file, FNR] = $1; ping[file, FNR] = $2; n[file] = FNR }
  END {
    printf "%-12s %-34s %-34s\n", "", "whole run", "to the first answered ping"
    for (f = 1; f <= 2; f++) {
      for (i = 1; i <= n[f]; i++) { w[i] = whole[f, i]; p[i] = ping[f, i] }
      printf "%-12s %-34s %-34s\n", f == 1 ? "glokson2" : "bare window", cell(w, n[f]), cell(p, n[f])
      mw[f] = median(w, n[f]); mp[f] = median(p, n[f])
    }
    printf "%-12s %8.3fx %24s %8.3fx\n", "ratio", mw[1] / mw[2], "", mp[1] / mp[2]
  }' "$out/glokson2.counts" "$out/bare.counts"

if [[ -n "$keep" ]]; then
  mkdir -p "$keep"
  for name in glokson2 bare; do
    for ((round = 1; round <= rounds; round++)); do
      cp "$out/$name.$round.1" "$keep/$name.$round.to-ping.callgrind"
      cp "$out/$name.$round" "$keep/$name.$round.after-ping.callgrind"
    done
  done
  echo "profiles (callgrind_annotate FILE): $keep"
fi
