# shellcheck shell=bash
# Debian's msitools and wixl, which make and read the Windows Installer package: the host's when
# installed (scripts/install-deps.sh), else unpacked, not installed, from Debian's packages into
# the cache, with their libraries beside them.
# shellcheck source=common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
# shellcheck source=private-apt.sh
source "$(dirname "${BASH_SOURCE[0]}")/private-apt.sh"

# The programs that use them.
msitools_programs=(wixl msibuild msiinfo msidump)

# Prints a folder holding wixl, msibuild, msiinfo and msidump, ready to run.
msitools_bin() {
  local program missing=0
  for program in "${msitools_programs[@]}"; do
    command -v "$program" >/dev/null || missing=1
  done
  if ((missing == 0)); then
    dirname "$(command -v wixl)"
    return 0
  fi
  local apt dir version packages=(wixl msitools libmsi0 libgcab-1.0-0 libgsf-1-114)
  private_apt_cached deb || return 1
  apt="$private_apt_dir"
  version="$(private_apt "$apt" apt-cache policy wixl | sed -n 's/^  Candidate: //p')"
  [[ -n "$version" && "$version" != "(none)" ]] || {
    echo "msitools: the archive offers no wixl" >&2
    return 1
  }
  dir="$(cache_dir)/msitools-${version//[^A-Za-z0-9.+-]/_}"
  if [[ ! -f "$dir/.complete" ]]; then
    rm -rf "$dir.partial" "$dir"
    mkdir -p "$dir.partial/deb" "$dir.partial/bin"
    (cd "$dir.partial/deb" && private_apt "$apt" apt-get download -qq "${packages[@]}") >&2 || return 1
    for deb in "$dir.partial/deb"/*.deb; do
      dpkg-deb -x "$deb" "$dir.partial/root"
    done
    rm -rf "$dir.partial/deb"
    # The libraries are found beside the programs, wherever the cache is.
    for program in "${msitools_programs[@]}"; do
      [[ -x "$dir.partial/root/usr/bin/$program" ]] || {
        echo "msitools: the packages hold no $program" >&2
        return 1
      }
      cat >"$dir.partial/bin/$program" <<EOF
#!/bin/sh
here="\$(dirname "\$(readlink -f "\$0")")/.."
LD_LIBRARY_PATH="\$here/root/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || echo x86_64-linux-gnu)\${LD_LIBRARY_PATH:+:\$LD_LIBRARY_PATH}" exec "\$here/root/usr/bin/$program" "\$@"
EOF
      chmod 0755 "$dir.partial/bin/$program"
    done
    : >"$dir.partial/.complete"
    mv "$dir.partial" "$dir"
  fi
  exec {private_apt_lock}>&-
  "$dir/bin/wixl" --version >/dev/null || {
    echo "msitools: the unpacked wixl does not run" >&2
    return 1
  }
  echo "$dir/bin"
}
