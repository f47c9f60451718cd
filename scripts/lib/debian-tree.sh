# shellcheck shell=bash
# Bare Debian trees made with mmdebstrap, cached outside the clone, and a way to run commands in them.
#
# Interface (sources private-apt.sh and common.sh itself; needs root):
#   debian_tree_base SUITE ARCH [PACKAGE...]
#       Sets debian_tree_base to a cached minbase tree of SUITE (bookworm, trixie) for ARCH
#       (amd64, arm64) with PACKAGEs added. Shared by every run: never change it, copy it.
#   debian_tree_copy SUITE ARCH DEST [PACKAGE...]
#       Makes DEST a private copy of that tree (DEST must not exist).
#   debian_tree_run TREE COMMAND...   /   debian_tree_exec TREE COMMAND...
#       Runs COMMAND chrooted in TREE (exec: in place of the calling process, so that a
#       background job's pid is the command's own). /proc, /sys, /dev and the X socket folder
#       are bound in, the host's resolv.conf copied, and /var/cache/apt/archives is the
#       project's own download cache for the suite and arch. A foreign arch's programs run
#       under qemu-user through a binfmt_misc instance of a private user namespace.
#       debian_tree_run holds the download cache's lock meanwhile, as making a tree does: apt
#       does not wait for that cache's own lock, so trees of one suite and arch take turns.
#   debian_tree_sources SUITE
#       Prints the sources (deb822) of SUITE from the one Debian mirror (private-apt.sh).
#   debian_tree_foreign_ok ARCH
#       Fails, saying why in one line, where ARCH's programs cannot run here.
#   debian_tree_archives SUITE ARCH
#       Prints the download cache's folder.
# For example, a Debian 13 tree with Qt and a compositor, and a command run in it:
#   debian_tree_copy trixie amd64 "$work/trixie" qt6-base-dev weston
#   debian_tree_run "$work/trixie" weston --version
#
# The cache is ${GLOKSON_CACHE:-~/.cache/glokson2}/debian-trees/<suite>-<arch>-<key>, the key
# a digest of the suite, arch, package list, sources and mmdebstrap's version; it is built aside
# and renamed into place under a lock, so it can always be deleted and made again. The host's
# APT configuration, caches and binfmt_misc are never touched.
# shellcheck source=private-apt.sh
source "$(dirname "${BASH_SOURCE[0]}")/private-apt.sh"

# Bump when the way a tree is made changes, so old trees are not reused.
debian_tree_format=1

debian_tree_archives() {
  echo "$(cache_dir)/apt-archives/$1-$2"
}

debian_tree_sources() {
  debian_sources "$1" deb
}

# Whether this kernel gives a user namespace a binfmt_misc instance of its own (Linux 6.7).
debian_tree_private_binfmt() {
  local major minor
  IFS=. read -r major minor _ <<<"$(uname -r)"
  ((major > 6 || (major == 6 && minor >= 7)))
}

debian_tree_foreign_ok() {
  local arch="$1"
  [[ "$arch" == "$(dpkg --print-architecture)" ]] && return 0
  [[ "$arch" == arm64 ]] || {
    echo "no emulation is set up for $arch trees"
    return 1
  }
  debian_tree_private_binfmt || {
    echo "arm64 trees need a private binfmt_misc instance, which Linux $(uname -r) lacks (6.7 or later has it)"
    return 1
  }
}

# Prints the path of a static qemu-aarch64, unpacked (not installed) from Debian's package into
# the cache: qemu-user-static's on Debian 12; on Debian 13 that package is an empty transitional
# one, and qemu-user's own binary is the static one.
# shellcheck disable=SC2154 # private_apt_dir and private_apt_lock are set by private_apt_cached
debian_tree_qemu() {
  local apt dir version deb package file
  private_apt_cached deb || return 1
  apt="$private_apt_dir"
  for package in "qemu-user-static usr/bin/qemu-aarch64-static" "qemu-user usr/bin/qemu-aarch64"; do
    read -r package file <<<"$package"
    version="$(private_apt "$apt" apt-cache policy "$package" | sed -n 's/^  Candidate: //p')"
    [[ -n "$version" && "$version" != "(none)" ]] || continue
    dir="$(cache_dir)/qemu-aarch64-$package-${version//[^A-Za-z0-9.+-]/_}"
    if [[ ! -f "$dir/.complete" ]]; then
      rm -rf "$dir.partial" "$dir"
      mkdir -p "$dir.partial/deb"
      (cd "$dir.partial/deb" && private_apt "$apt" apt-get download -qq "$package=$version") >&2 || return 1
      deb="$(find "$dir.partial/deb" -name '*.deb' | head -n1)"
      if dpkg-deb --fsys-tarfile "$deb" | tar -xO "./$file" >"$dir.partial/qemu-aarch64" 2>/dev/null &&
        file -b "$dir.partial/qemu-aarch64" | grep -Eq 'static(-pie)? linked|statically linked'; then
        chmod 0755 "$dir.partial/qemu-aarch64"
      else
        rm -f "$dir.partial/qemu-aarch64"
      fi
      rm -rf "$dir.partial/deb"
      : >"$dir.partial/.complete"
      mv "$dir.partial" "$dir"
    fi
    # An empty entry remembers a package without the static binary.
    if [[ -x "$dir/qemu-aarch64" ]]; then
      exec {private_apt_lock}>&-
      echo "$dir/qemu-aarch64"
      return 0
    fi
  done
  exec {private_apt_lock}>&-
  echo "debian-tree: the archive offers no static qemu-aarch64 (qemu-user-static, qemu-user)" >&2
  return 1
}

# Replaces the calling process with COMMAND in a new user namespace that maps uids and gids
# 0-65535 onto themselves (so packages may own files as any system user), with a mount
# namespace of its own. util-linux's --map-users goes through newuidmap, which wants
# /etc/subuid entries, so the maps are written from outside instead.
debian_tree_exec_userns() {
  local sync target
  sync="$(mktemp -d)"
  mkfifo "$sync/go"
  target="$BASHPID"
  (
    self="$(readlink /proc/self/ns/user)"
    while [[ "$(readlink "/proc/$target/ns/user" 2>/dev/null)" == "$self" ]]; do sleep 0.02; done
    echo '0 0 65536' >"/proc/$target/uid_map"
    echo '0 0 65536' >"/proc/$target/gid_map"
    echo go >"$sync/go"
    rm -rf "$sync"
  ) &
  # The maps are in place once the fifo opens; only the exec after it runs as root inside.
  exec unshare --user --mount --propagation private -- \
    bash -c 'read -r _ <"$0"; exec "$@"' "$sync/go" "$@"
}

# The mounts a tree needs, then COMMAND chrooted in it. Runs inside the new mount namespace;
# $1 the tree, $2 the download cache, $3 the static qemu-aarch64 or "", then the command.
# shellcheck disable=SC2016 # expanded by the inner shell
debian_tree_inner='
set -e
tree="$1" archives="$2" qemu="$3"
shift 3
if [[ -n "$qemu" ]]; then
  mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc
  # F: the kernel opens the interpreter now, so it need not exist inside the tree.
  printf "%s" ":qemu-aarch64:M::\x7fELF\x02\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\xb7\x00:\xff\xff\xff\xff\xff\xff\xff\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff:$qemu:F" \
    >/proc/sys/fs/binfmt_misc/register
fi
for dir in proc sys dev; do mount --rbind "/$dir" "$tree/$dir"; done
if [[ -d /tmp/.X11-unix ]]; then
  mkdir -p "$tree/tmp/.X11-unix"
  mount --bind /tmp/.X11-unix "$tree/tmp/.X11-unix"
fi
mkdir -p "$archives/partial" "$tree/var/cache/apt/archives"
mount --bind "$archives" "$tree/var/cache/apt/archives"
cp -L /etc/resolv.conf "$tree/etc/resolv.conf" 2>/dev/null || true
exec chroot "$tree" "$@"
'

# The tree's architecture, from its dpkg.
debian_tree_arch() {
  local arch
  arch="$(head -n1 "$1/var/lib/dpkg/arch" 2>/dev/null)" || arch=""
  echo "${arch:-$(dpkg --print-architecture)}"
}

# The suite a tree was made for, as its sources name it.
debian_tree_suite() {
  sed -n 's/^Suites: \([a-z]*\).*/\1/p' "$1"/etc/apt/sources.list.d/*.sources | head -n1
}

debian_tree_exec() {
  local tree="$1" arch qemu="" archives
  shift
  tree="$(realpath "$tree")"
  arch="$(debian_tree_arch "$tree")"
  archives="$(debian_tree_archives "$(debian_tree_suite "$tree")" "$arch")"
  mkdir -p "$archives/partial"
  if [[ "$arch" != "$(dpkg --print-architecture)" ]]; then
    debian_tree_foreign_ok "$arch" >&2 || exit 1
    qemu="$(debian_tree_qemu)" || exit 1
    debian_tree_exec_userns bash -c "$debian_tree_inner" debian-tree "$tree" "$archives" "$qemu" "$@"
  fi
  exec unshare --mount --propagation private -- \
    bash -c "$debian_tree_inner" debian-tree "$tree" "$archives" "" "$@"
}

debian_tree_run() {
  local tree="$1" archives lock
  archives="$(debian_tree_archives "$(debian_tree_suite "$tree")" "$(debian_tree_arch "$tree")")"
  mkdir -p "$(dirname "$archives")"
  (
    exec {lock}>"$archives.lock"
    flock "$lock"
    debian_tree_exec "$@"
  )
}

# mmdebstrap itself, run where it can execute the tree's programs: $1 the arch, then its options.
debian_tree_mmdebstrap() {
  local arch="$1" qemu
  shift
  if [[ "$arch" == "$(dpkg --print-architecture)" ]]; then
    mmdebstrap --mode=root "$@"
    return
  fi
  debian_tree_foreign_ok "$arch" >&2 || return 1
  qemu="$(debian_tree_qemu)" || return 1
  # shellcheck disable=SC2016 # expanded by the inner shell
  (debian_tree_exec_userns bash -c '
    set -e
    qemu="$1"
    shift
    mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc
    printf "%s" ":qemu-aarch64:M::\x7fELF\x02\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\xb7\x00:\xff\xff\xff\xff\xff\xff\xff\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff:$qemu:F" \
      >/proc/sys/fs/binfmt_misc/register
    # A user namespace may not mount a new /proc or /sys; mmdebstrap then binds them, saying so.
    exec mmdebstrap --mode=root --skip=check/qemu "$@" 2> >(grep -v -e "^mount: .*permission denied" -e "dmesg(1) may have" >&2)
  ' debian-tree "$qemu" "$@")
}

debian_tree_base() {
  local suite="$1" arch="$2"
  shift 2
  local packages key name dir lock sources archives archives_lock
  [[ "$(id -u)" == 0 ]] || {
    echo "debian-tree: making a Debian tree needs root" >&2
    return 1
  }
  command -v mmdebstrap >/dev/null || {
    echo "debian-tree: mmdebstrap is not installed (scripts/install-deps.sh installs it)" >&2
    return 1
  }
  packages="$(printf '%s\n' "$@" | sort -u | paste -sd, -)"
  sources="$(debian_tree_sources "$suite")"
  [[ -n "$sources" ]] || {
    echo "debian-tree: this machine's APT sources are not Debian's" >&2
    return 1
  }
  key="$(printf '%s\n' "format $debian_tree_format" "$suite" "$arch" "$packages" "$sources" \
    "$(mmdebstrap --version)" | sha256sum | cut -c1-12)"
  name="$suite-$arch-$key"
  dir="$(cache_dir)/debian-trees/$name"
  debian_tree_base="$dir/tree"
  mkdir -p "$(dirname "$dir")"
  exec {lock}>"$dir.lock"
  flock "$lock"
  if [[ ! -e "$dir/complete" ]]; then
    echo "debian-tree: making $name (${packages:-no packages added})" >&2
    rm -rf "$dir" "$dir.partial"
    mkdir -p "$dir.partial"
    printf '%s\n' "$sources" >"$dir.partial/$suite.sources"
    archives="$(debian_tree_archives "$suite" "$arch")"
    mkdir -p "$archives/partial"
    # The downloads go to the project's own cache, bound in for the run and kept
    # (essential/unlink would delete them from there).
    exec {archives_lock}>"$archives.lock"
    flock "$archives_lock"
    if ! debian_tree_mmdebstrap "$arch" --variant=minbase --arch="$arch" \
      ${packages:+--include="$packages"} --skip=essential/unlink \
      --setup-hook="mkdir -p \"\$1/var/cache/apt/archives\" && mount --bind '$archives' \"\$1/var/cache/apt/archives\"" \
      --customize-hook='umount "$1/var/cache/apt/archives"' \
      "$suite" "$dir.partial/tree" "$dir.partial/$suite.sources"; then
      echo "debian-tree: mmdebstrap could not make $name" >&2
      exec {archives_lock}>&- {lock}>&-
      return 1
    fi
    exec {archives_lock}>&-
    : >"$dir.partial/complete"
    mv "$dir.partial" "$dir"
  fi
  exec {lock}>&-
}

debian_tree_copy() {
  local suite="$1" arch="$2" dest="$3"
  shift 3
  debian_tree_base "$suite" "$arch" "$@" || return 1
  [[ ! -e "$dest" ]] || {
    echo "debian-tree: $dest exists" >&2
    return 1
  }
  mkdir -p "$(dirname "$dest")"
  cp -a --reflink=auto "$debian_tree_base" "$dest"
}
