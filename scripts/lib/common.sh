# shellcheck shell=bash
# What every script shares: failing and skipping, cleanup at exit, polling, a throwaway folder,
# the number of build jobs, the cache folder for long builds and its locked entries.
[[ -n "${glokson_common_loaded:-}" ]] && return 0
glokson_common_loaded=1

# Ends the script with status 1 and the message on stderr, named after the script.
fail() {
  echo "${0##*/}: $*" >&2
  exit 1
}

# Ends a script that cannot run here with status 77, which ctest counts as skipped. CI must run
# everything, so there a skip is a failure.
skip() {
  if [[ "${CI:-}" == true ]]; then
    echo "${0##*/}: cannot run here, and under CI nothing may be skipped: $*" >&2
    exit 1
  fi
  echo "${0##*/}: skipped: $*" >&2
  exit 77
}

# Runs at exit: the commands given to on_failure when the script fails, then those given to
# at_exit, each list newest first, each command whether or not the one before succeeded.
glokson_run_exit_stack() {
  exit_status=$?
  local i
  if ((exit_status != 0)); then
    for ((i = ${#glokson_failure_stack[@]} - 1; i >= 0; i--)); do
      eval "${glokson_failure_stack[i]}" || true
    done
  fi
  for ((i = ${#glokson_exit_stack[@]} - 1; i >= 0; i--)); do
    eval "${glokson_exit_stack[i]}" || true
  done
  exit "$exit_status"
}
# A subshell that adds cleanup starts a stack of its own, run when the subshell ends; it must
# not run the parent's at its own end.
glokson_own_exit_stack() {
  [[ "${glokson_exit_owner:-}" == "$BASHPID" ]] && return 0
  glokson_exit_owner="$BASHPID"
  glokson_exit_stack=()
  glokson_failure_stack=()
}
# Adds a command to run when the script ends, however it ends; the last added runs first.
at_exit() {
  local command
  glokson_own_exit_stack
  printf -v command '%q ' "$@"
  glokson_exit_stack+=("$command")
  trap glokson_run_exit_stack EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM
}
# Adds a command to run first when the script ends with a failure (to keep what shows why).
on_failure() {
  local command
  glokson_own_exit_stack
  printf -v command '%q ' "$@"
  glokson_failure_stack+=("$command")
  trap glokson_run_exit_stack EXIT
}

# Polls the command after the number until it succeeds; returns 1 after that many seconds.
wait_for() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    ((SECONDS < deadline)) || return 1
    sleep 0.1
  done
}

# Sets work to a folder of the script's own, removed when it ends (once per script).
make_work() {
  [[ -n "${work:-}" && -d "$work" ]] && return 0
  work="$(mktemp -d)"
  at_exit rm -rf "$work"
}

# Ends process $1 of this script, if it still runs, and collects it.
stop_process() {
  kill "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
}

# Whether process $1 has ended (gone, or a zombie waiting to be collected).
process_ended() {
  [[ ! -e "/proc/$1" ]] || grep -Eq '^State:\s+Z' "/proc/$1/status" 2>/dev/null
}

# The number of parallel build jobs: every core, but no more than six, so that a build leaves
# the machine usable (GLOKSON_JOBS overrides).
build_jobs() {
  local jobs="${GLOKSON_JOBS:-$(nproc)}"
  if [[ -z "${GLOKSON_JOBS:-}" ]] && ((jobs > 6)); then jobs=6; fi
  echo "$jobs"
}

# cmake --build and ctest take their parallelism from these unless told otherwise.
CMAKE_BUILD_PARALLEL_LEVEL="${CMAKE_BUILD_PARALLEL_LEVEL:-$(build_jobs)}"
CTEST_PARALLEL_LEVEL="${CTEST_PARALLEL_LEVEL:-$CMAKE_BUILD_PARALLEL_LEVEL}"
export CMAKE_BUILD_PARALLEL_LEVEL CTEST_PARALLEL_LEVEL

# The folder outside the clone that keeps what takes long to make (the Windows Qt, the ARM64
# sysroot) between runs; GLOKSON_CACHE moves it.
cache_dir() {
  echo "${GLOKSON_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/glokson2}"
}

# Makes the cache entry folder $1 with the command after it (given the folder) unless a complete
# one is there. Two runs at once take turns, and the second finds it made; a failure leaves no
# completion mark, so the next run starts the entry afresh.
cache_entry() {
  local entry="$1" lock
  shift
  mkdir -p "$(dirname "$entry")"
  exec {lock}>"$entry.lock"
  flock "$lock"
  if [[ -e "$entry/.complete" ]]; then
    echo "-- reusing $entry"
  else
    echo "-- making $entry"
    rm -rf "$entry"
    "$@" "$entry"
    [[ -d "$entry" ]] || fail "making $entry left no folder"
    date -u +%FT%TZ >"$entry/.complete"
  fi
  exec {lock}>&-
}

# A listing of the host's folders given (absolute, or under the home the script started with:
# Wine's helpers move HOME into the build), sorted bytewise whatever the locale; two listings
# differ when anything in them changed. The stages use it to show that the programs they run
# wrote nothing of the host's.
glokson_host_home="$HOME"
host_state() {
  local path
  for path in "$@"; do
    [[ "$path" == /* ]] || path="$glokson_host_home/$path"
    if [[ -e "$path" ]]; then
      find "$path" -printf '%p %s %T@\n' 2>/dev/null | LC_ALL=C sort
    else
      echo "$path absent"
    fi
  done
}

# The value CMake gave variable $2 in the CPack configuration of build folder $1 (package names
# and versions come from the build, never from a script).
cpack_setting() {
  sed -n "s/^set($2 \"\\(.*\\)\")\$/\\1/p" "$1/CPackConfig.cmake"
}

# A version below version $1, for the installers' upgrade cases: its last part that is not 0 is
# one less, and what follows it goes.
lower_version() {
  python3 -c '
import sys
parts = [int(p) for p in sys.argv[1].split(".")]
last = max(i for i, p in enumerate(parts) if p) if any(parts) else sys.exit("version " + sys.argv[1])
parts[last] -= 1
print(".".join(map(str, parts[:max(last + 1, 2)])))' "$1"
}

# The Debian package CPack makes in build folder $1 for architecture $2, named as CPack names it
# from the build's package name and version.
deb_file() {
  echo "$1/package/$(cpack_setting "$1" CPACK_PACKAGE_NAME)_$(cpack_setting "$1" CPACK_PACKAGE_VERSION)_$2.deb"
}
