# shellcheck shell=bash
# The Russian locale a pupil's desktop has, for the programs the scripts start (the start-up
# figures, Wine): compiled into a build folder when missing, so no locale need be installed.
[[ -n "${glokson_russian_locale_loaded:-}" ]] && return 0
glokson_russian_locale_loaded=1
# shellcheck source=common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

# Makes ru_RU.UTF-8 in folder $1/locales if it is not there, and sets russian_env to the
# environment to run a program in it with env(1): the C library and Qt (its language and its
# catalogue) both take Russian. The shell keeps its own locale, which it could not load.
russian_locale() {
  local locales="$1/locales"
  if [[ ! -f "$locales/ru_RU.UTF-8/LC_NUMERIC" ]]; then
    mkdir -p "$locales"
    localedef -i ru_RU -f UTF-8 "$locales/ru_RU.UTF-8" ||
      fail "could not compile the ru_RU.UTF-8 locale (locales)"
  fi
  # shellcheck disable=SC2034 # read by the scripts that source this
  russian_env=("LOCPATH=$locales" LC_ALL=ru_RU.UTF-8)
}
