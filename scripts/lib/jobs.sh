# shellcheck shell=bash
# Build settings the scripts share: how many jobs run at once, and where long builds are kept.

# The number of parallel build jobs: every core, but no more than six, so that a build leaves
# the machine usable (GLOKSON_JOBS overrides).
build_jobs() {
  local jobs="${GLOKSON_JOBS:-$(nproc)}"
  if [[ -z "${GLOKSON_JOBS:-}" ]] && ((jobs > 6)); then jobs=6; fi
  echo "$jobs"
}

# The folder outside the clone that keeps what takes long to make (the Windows Qt, the ARM64
# sysroot) between runs; GLOKSON_CACHE moves it.
cache_dir() {
  echo "${GLOKSON_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/glokson2}"
}
