# shellcheck shell=bash
# Wine helpers for running the Windows build on this machine: every prefix, and every cache that
# Wine or fontconfig would write, is kept under a folder of the build, never in the host's home.
# shellcheck source=common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
# shellcheck source=russian-locale.sh
source "$(dirname "${BASH_SOURCE[0]}")/russian-locale.sh"

# Wine as installed by Debian's wine64 package (the plain "wine" wrapper wants wine32 too).
wine_binary() {
  local candidate
  for candidate in /usr/lib/wine/wine64 wine64 wine; do
    if command -v "$candidate" >/dev/null; then
      echo "$candidate"
      return
    fi
  done
  return 1
}

# Exports the environment for a Wine prefix in folder $1 (made when first used). Everything Wine
# or fontconfig writes goes below $1; the prefix's Windows user gets a Russian locale.
wine_environment() {
  local base="$1"
  mkdir -p "$base/home" "$base/xdg/cache" "$base/xdg/config" "$base/xdg/data"
  export WINEPREFIX="$base/prefix" WINEARCH=win64 WINEDEBUG="${WINEDEBUG:--all}"
  # No Mono or Gecko dialogs on a new prefix; no menu entries or file associations on the host.
  export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
  export HOME="$base/home" XDG_CACHE_HOME="$base/xdg/cache" XDG_CONFIG_HOME="$base/xdg/config"
  export XDG_DATA_HOME="$base/xdg/data"
  # Run as root, fontconfig would otherwise refresh the system's cache; the first cache folder
  # named is the one it writes. Written once, whole, since test runs read it in parallel.
  [[ -f "$base/fonts.conf" ]] || cat >"$base/fonts.conf.new" <<EOF
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <cachedir>$base/xdg/cache/fontconfig</cachedir>
  <include ignore_missing="yes">/etc/fonts/fonts.conf</include>
</fontconfig>
EOF
  [[ -f "$base/fonts.conf" ]] || mv "$base/fonts.conf.new" "$base/fonts.conf"
  export FONTCONFIG_FILE="$base/fonts.conf"
  # Wine takes the Windows user's locale from these when it makes the prefix, and the character
  # set of file names from them on every start: without a UTF-8 locale it could not create a
  # file with a Russian name. The locale is compiled here, the host's list of locales stays.
  russian_locale "$base"
  # (bash itself warns that it cannot use the locale; the programs it starts can.)
  { export "${russian_env[@]}" LANG=ru_RU.UTF-8; } 2>/dev/null
}

# Makes the prefix of the environment set up by wine_environment, and waits until it is ready.
wine_prefix_init() {
  [[ -f "$WINEPREFIX/system.reg" ]] && return 0
  "$(wine_binary)" wineboot --init >"$HOME/wineboot.log" 2>&1 || {
    cat "$HOME/wineboot.log" >&2
    return 1
  }
  wine_windows_version win10
  wineserver -w
}

# Sets the Windows version the prefix reports (winecfg's names: win10, win81, win7...). Wine 8
# makes new prefixes as Windows 7, where Qt 6.4 and the installer do not run.
wine_windows_version() {
  local wine
  wine="$(wine_binary)"
  "$wine" winecfg /v "$1" >>"$HOME/reg.log" 2>&1
  # Wine 8 prints the version on standard output, Wine 10 on standard error.
  "$wine" winecfg /v 2>&1 | tr -d '\r' | grep -xF "$1" >/dev/null ||
    fail "the Wine prefix does not report $1: $("$wine" winecfg /v 2>&1)"
}

# Runs Wine's reg.exe with the arguments given; its chatter goes to the prefix's log.
wine_reg() {
  "$(wine_binary)" reg "$@" >>"$HOME/reg.log" 2>&1
}

# Sets a string in the Windows user's environment: Wine does not pass QT_* and the like from
# Linux to the programs it runs.
wine_user_env() {
  wine_reg add 'HKCU\Environment' /v "$1" /t REG_SZ /d "$2" /f
}

# The Windows form of a path on this machine (Wine's Z: drive is the root folder).
wine_path() {
  local path
  path="$(realpath -m "$1")"
  echo "Z:${path//\//\\}"
}

# What Wine and fontconfig would write on the host if they were not kept in the build folder.
windows_host_paths=(.wine .cache/fontconfig .local/share/applications .config/menus .local/share/icons
  /var/cache/fontconfig)

# The start of a stage on the Windows packages: skips where Qt for Windows cannot be built, makes
# $work, notes the host's state, finds the packages the windows-build stage made and sets build,
# name, version, zip, installer, msi and older: the package CPack's generator $1 makes (file
# ending $2) at a lower version, for the refusals of an older version over a newer one. Needs
# the caller's $root.
# shellcheck disable=SC2154 # root is the caller's
windows_stage_start() {
  local generator="$1" ending="$2" package
  private_apt_available ||
    skip "Qt for Windows is built from Debian's source packages, and this machine's APT sources are not Debian's"
  build="$root/build-win"
  make_work
  host_state "${windows_host_paths[@]}" >"$work/host-before"
  # The packages' names, from what the build told CPack.
  [[ -f "$build/build/CPackConfig.cmake" ]] || fail "no Windows build in $build (the windows-build stage makes it)"
  name="$(cpack_setting "$build/build" CPACK_PACKAGE_FILE_NAME)"
  version="$(cpack_setting "$build/build" CPACK_PACKAGE_VERSION)"
  zip="$build/package/$name.zip" installer="$build/package/$name.exe" msi="$build/package/$name.msi"
  for package in "$zip" "$installer" "$msi"; do
    [[ -s "$package" ]] || fail "no $package"
  done
  older_version="$(lower_version "$version")"
  cpack --config "$build/build/CPackConfig.cmake" -G "$generator" -B "$work/older" \
    -D CPACK_PACKAGE_VERSION="$older_version" -D CPACK_PACKAGE_FILE_NAME="glokson2-$older_version-win64" \
    >"$work/older.log" 2>&1 || fail "the .$ending of version $older_version was not made: $(cat "$work/older.log")"
  older="$work/older/glokson2-$older_version-win64.$ending"
  [[ -s "$older" ]] || fail "no $older"
}

# The end of such a stage: fails if Wine or fontconfig wrote on the host.
windows_stage_host_unchanged() {
  host_state "${windows_host_paths[@]}" >"$work/host-after"
  diff "$work/host-before" "$work/host-after" >/dev/null ||
    fail "Wine or fontconfig wrote outside the build folder: $(diff "$work/host-before" "$work/host-after")"
}

# A fresh prefix in folder $1 for an install: sets wine and drive_c, and keeps what drive C holds
# outside its Windows folder in $work/files-before.
wine_fresh_prefix() {
  rm -rf "$1"
  wine_environment "$1"
  wine="$(wine_binary)"
  wine_prefix_init
  wineserver -w
  drive_c="$WINEPREFIX/drive_c"
  wine_drive_listing >"$work/files-before"
}

# What drive C of the prefix holds outside its Windows folder.
wine_drive_listing() {
  (cd "$drive_c" && find . -path ./windows -prune -o -print | sort)
}

# Value $2 of registry key $1 in the prefix, "" when it is missing (reg.exe writes in the
# console's code page, 866 for Russian).
wine_reg_value() {
  { "$wine" reg query "$1" /v "$2" 2>/dev/null || true; } | iconv -f CP866 -t UTF-8 |
    tr -d '\r' | sed -n "s/^ *$2 *REG_[A-Z_]* *//p"
}
