# shellcheck shell=bash
# The number of parallel build jobs the scripts use: every core, but no more than six, so that
# a build leaves the machine usable (GLOKSON_JOBS overrides).
build_jobs() {
  local jobs="${GLOKSON_JOBS:-$(nproc)}"
  if [[ -z "${GLOKSON_JOBS:-}" ]] && ((jobs > 6)); then jobs=6; fi
  echo "$jobs"
}
