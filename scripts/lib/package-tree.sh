# shellcheck shell=bash
# A copy of a cached Debian tree with the program's package installed by apt, as a school
# administrator installs it, and commands run there with their output in the tree's log.
#
# Interface (sources debian-tree.sh, and so private-apt.sh and common.sh, itself; needs root):
#   package_tree_prepare DIR SUITE ARCH DEB [PACKAGE...]
#       Makes DIR a copy of the SUITE/ARCH tree (the locales package and the PACKAGEs added,
#       cached by debian-tree.sh), installs DEB there with `apt-get install ./<file>`, checks
#       that the version in DEB is the one installed, writes the package's file list to
#       DIR/root/files, generates ru_RU.UTF-8 and adds the unprivileged user pupil (uid 1000,
#       with /run/user/1000). Everything said goes to DIR.log.
#   package_tree_do DIR COMMANDS
#       Runs the bash command line COMMANDS in the tree with a clean environment, its output
#       appended to DIR.log; fails, showing the log's end, when it fails.
#   package_tree_piuparts DIR SUITE DEB
#       piuparts (--install-recommends) installs, purges and compares a bare SUITE tree for DEB.
#   package_tree_stage_start SUITE
#       The start of a stage that runs on the PC's package in a tree: skips where trees cannot
#       be made, makes $work, and sets arch, deb (the package-build stage's package, or
#       GLOKSON_PC_DEB) and tree (its folder in $work, for package_tree_prepare).
#   package_tree_copy_scripts DIR
#       Copies this clone's scripts and the device cases they type into DIR's /root/glokson2,
#       for a stage script run there on the tree's own programs.
# shellcheck source=debian-tree.sh
source "$(dirname "${BASH_SOURCE[0]}")/debian-tree.sh"

package_tree_source="${GLOKSON_SOURCE_DIR:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}"

package_tree_do() {
  debian_tree_run "$1" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive \
    LANG=C.UTF-8 bash -euo pipefail -c "$2" >>"$1.log" 2>&1 ||
    fail "in the ${1##*/} tree, '$2' failed: $(tail -n 30 "$1.log")"
}

package_tree_prepare() {
  local dir="$1" suite="$2" arch="$3" deb="$4" name version file started=$SECONDS
  shift 4
  name="$(dpkg-deb -f "$deb" Package)"
  version="$(dpkg-deb -f "$deb" Version)"
  debian_tree_copy "$suite" "$arch" "$dir" locales "$@" >>"$dir.log" 2>&1 ||
    fail "could not make the Debian $suite $arch tree: $(tail -n 30 "$dir.log")"
  # Where apt's sandbox user may read it, as from a USB stick.
  file="$(basename "$deb")"
  install -m 0644 "$deb" "$dir/tmp/$file"
  package_tree_do "$dir" "apt-get update -qq && cd /tmp && apt-get install -y ./$file"
  package_tree_do "$dir" "dpkg-query -W -f='\${Version}' $name >/root/installed-version && dpkg -L $name >/root/files"
  [[ "$(cat "$dir/root/installed-version")" == "$version" ]] ||
    fail "in the ${dir##*/} tree $name $version is not installed"
  package_tree_do "$dir" "localedef -i ru_RU -f UTF-8 ru_RU.UTF-8 && useradd -m -u 1000 pupil &&
    install -d -m 0700 -o pupil -g pupil /run/user/1000"
  echo "-- ${dir##*/}: $(grep -Eo '[0-9]+ newly installed' "$dir.log" | head -n1) with the package, $((SECONDS - started)) s"
}

# piuparts' install, purge and leftover check of DEB ($3) with its recommended packages, on a
# copy of the bare SUITE ($2) tree, run from a tree of that suite with piuparts in folder $1
# (its output in $1.log). The host's own dpkg is never involved.
# shellcheck disable=SC2154 # debian_tree_base is set by debian-tree.sh
package_tree_piuparts() {
  local dir="$1" suite="$2" deb="$3" started=$SECONDS
  debian_tree_copy "$suite" "$(dpkg --print-architecture)" "$dir" piuparts >>"$dir.log" 2>&1 ||
    fail "could not make the Debian $suite tree with piuparts: $(tail -n 30 "$dir.log")"
  debian_tree_base "$suite" "$(dpkg --print-architecture)" >>"$dir.log" 2>&1 ||
    fail "could not make the bare Debian $suite tree: $(tail -n 30 "$dir.log")"
  mkdir -p "$dir/srv"
  # Only read (piuparts copies it again), so links to the cached tree's files do where the cache
  # is on the same file system (not where it is bound in, as in CI's tree).
  if ! cp -al "$debian_tree_base" "$dir/srv/base" 2>/dev/null; then
    rm -rf "$dir/srv/base"
    cp -a --reflink=auto "$debian_tree_base" "$dir/srv/base"
  fi
  install -m 0644 "$deb" "$dir/tmp/$(basename "$deb")"
  # The recommended packages bring systemd, whose tmpfiles make these folders; purging them
  # leaves the folders, which the program's package never owned.
  # Its own chroot inside downloads for itself, so the shared download cache's lock is not held.
  (debian_tree_exec "$dir" piuparts --existing-chroot=/srv/base --keep-sources-list \
    --install-recommends -d "$suite" -i /root/.ssh/ -i /var/cache/private/ -i /var/lib/private/ \
    -i /var/log/private/ -i /var/lib/systemd/coredump/ -i /var/lib/systemd/pstore/ \
    "/tmp/$(basename "$deb")") >>"$dir.log" 2>&1 ||
    fail "piuparts failed in Debian $suite: $(grep -A 12 -m1 'FAIL' "$dir.log" || tail -n 30 "$dir.log")"
  echo "-- piuparts: install with recommends, purge and leftovers passed on Debian $suite ($((SECONDS - started)) s)"
}

# shellcheck disable=SC2154 # work is set by make_work
package_tree_stage_start() {
  [[ "$(id -u)" == 0 ]] || skip "making Debian trees needs root"
  private_apt_available || skip "this machine's APT sources are not Debian's"
  command -v mmdebstrap >/dev/null || skip "mmdebstrap is not installed (scripts/install-deps.sh)"
  make_work
  arch="$(dpkg --print-architecture)"
  deb="${GLOKSON_PC_DEB:-$(deb_file "$package_tree_source/build-pkg" "$arch")}"
  [[ -f "$deb" ]] || fail "no $deb (the package-build stage makes it)"
  # shellcheck disable=SC2034 # the caller's
  tree="$work/$1-$arch"
}

package_tree_copy_scripts() {
  mkdir -p "$1/root/glokson2/tests"
  cp -a "$package_tree_source/scripts" "$1/root/glokson2/"
  cp "$package_tree_source/tests/device-cases.tsv" "$1/root/glokson2/tests/"
}
