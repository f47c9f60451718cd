# shellcheck shell=bash
# A private ARM64 sysroot made from Debian's arm64 packages of the libraries and fonts that
# debian-packages.txt tags "# target", at the versions installed on this host, so the target's
# Qt matches the host's moc, uic and rcc. It lives in a cache folder outside the clone, keyed by
# those versions, and carries a dpkg database of its own for dpkg-shlibdeps.
# Needs private-apt.sh and common.sh sourced first.

# Bump when the way the sysroot is made changes, so old caches are not reused.
arm64_sysroot_format=2

# Sets the array arm64_pins to "name=version" for each target package of list $1, at the
# version installed on the host.
arm64_sysroot_pins() {
  local list="$1" name version names
  arm64_pins=()
  mapfile -t names < <(sed -n 's/^\([^#[:space:]]\+\)[[:space:]]*#[[:space:]]*target\b.*/\1/p' "$list")
  for name in "${names[@]}"; do
    version="$(dpkg-query -W -f='${Version}' "$name" 2>/dev/null)" || version=""
    if [[ -z "$version" ]]; then
      echo "arm64 sysroot: $name is not installed on this host (scripts/install-deps.sh installs it)" >&2
      return 1
    fi
    arm64_pins+=("$name=$version")
  done
  ((${#arm64_pins[@]} > 0)) || {
    echo "arm64 sysroot: no '# target' packages in $list" >&2
    return 1
  }
}

# Prints the sysroot's cache folder for the pins given.
arm64_sysroot_dir() {
  local key
  key="$( (
    echo "format $arm64_sysroot_format"
    printf '%s\n' "$@"
  ) | sha256sum | cut -c1-16)"
  echo "$(cache_dir)/arm64-sysroot-$key"
}

# Makes sure the sysroot for the target packages of list $1 exists; sets arm64_sysroot to its
# folder. Two runs at once take turns, and the second finds it made (common.sh's cache_entry).
# Call it as a plain command under set -e: a failure then ends the script, and the next run
# starts the sysroot afresh.
arm64_sysroot_ensure() {
  arm64_sysroot_pins "$1"
  arm64_sysroot="$(arm64_sysroot_dir "${arm64_pins[@]}")"
  cache_entry "$arm64_sysroot" arm64_sysroot_build
}

# Makes the sysroot in folder $1 by way of a partial one beside it.
arm64_sysroot_build() {
  rm -rf "$1.partial"
  (arm64_sysroot_make "$1.partial" "$1" "${arm64_pins[@]}")
  mv "$1.partial" "$1"
}

# Downloads the pinned packages $3... with their dependencies into folder $1 (to be renamed
# to $2) and unpacks them there; the dpkg database's file lists name the final folder.
arm64_sysroot_make() {
  set -euo pipefail
  local work="$1" final="$2"
  shift 2
  local apt="$work/.apt" admin="$work/var/lib/dpkg" deb name list part link target
  mkdir -p "$work" "$admin/info" "$admin/updates" "$admin/triggers" "$work/.control"
  private_apt_init "$apt" arm64 deb
  # Dependencies, too, at the host's versions where the archive still has them.
  dpkg-query -W -f='${Package} ${Version}\n' |
    awk '{ printf "Package: %s\nPin: version %s\nPin-Priority: 1001\n\n", $1, $2 }' \
      >"$apt/preferences.d/host-versions.pref"
  if ! private_apt "$apt" apt-get install --download-only -y -qq --no-install-recommends "$@"; then
    echo "arm64 sysroot: could not fetch $*; the archive may have moved on from this host's" \
      "versions (upgrade the host's packages, then try again)" >&2
    return 1
  fi
  : >"$admin/status"
  printf 'amd64\narm64\n' >"$admin/arch"
  # The multiarch layout: a Multi-Arch: same package's files are listed under name:arch.
  echo 1 >"$admin/info/format"
  for deb in "$apt"/cache/archives/*.deb; do
    dpkg-deb -x "$deb" "$work"
    name="$(dpkg-deb -f "$deb" Package)"
    list="$name"
    [[ "$(dpkg-deb -f "$deb" Multi-Arch)" == same ]] && list="$name:$(dpkg-deb -f "$deb" Architecture)"
    dpkg-deb --fsys-tarfile "$deb" | tar -t | sed -e 's|^\./|/|' -e 's|/$||' -e '/^$/d' \
      -e "s|^/|$final/|" >"$admin/info/$list.list"
    dpkg-deb -e "$deb" "$work/.control/$name"
    for part in shlibs symbols; do
      if [[ -e "$work/.control/$name/$part" ]]; then
        cp "$work/.control/$name/$part" "$admin/info/$list.$part"
      fi
    done
    {
      dpkg-deb -f "$deb" | sed '1a Status: install ok installed'
      echo
    } >>"$admin/status"
    dpkg-deb -W --showformat='${Package}=${Version}\n' "$deb" >>"$work/packages.txt"
  done
  # Debian 13's packages keep the loader under /usr/lib alone (Debian 12's under /lib), where a
  # merged /usr has /lib lead: the programs name /lib/ld-linux-aarch64.so.1, which qemu's -L
  # looks up in the sysroot.
  [[ -e "$work/lib" ]] || ln -s usr/lib "$work/lib"
  # Links to absolute paths would lead out of the sysroot, into the host.
  while IFS= read -r -d '' link; do
    target="$(readlink "$link")"
    [[ "$target" == /* ]] || continue
    ln -sfn "$(realpath -ms --relative-to="$(dirname "$link")" "$work$target")" "$link"
  done < <(find "$work" -path "$apt" -prune -o -type l -print0)
  rm -rf "$apt" "$work/.control"
  printf '%s\n' "$@" >"$work/pins.txt"
  : >"$work/.complete"
}
