# shellcheck shell=bash
# A private APT configuration made from this machine's own Debian sources, for fetching source
# packages or another architecture's packages without touching the host's APT state.
# shellcheck source=common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

# The one Debian mirror every tree and download uses: GLOKSON_DEBIAN_MIRROR, or the archive that
# this machine's own APT sources name for its release (apt reads them, in either format). Prints
# nothing on a machine that is not Debian, so third-party repositories never get in.
debian_mirror() {
  local codename
  if [[ -n "${GLOKSON_DEBIAN_MIRROR:-}" ]]; then
    echo "${GLOKSON_DEBIAN_MIRROR%/}"
    return
  fi
  codename="$(. /etc/os-release && [[ "${ID:-}" == debian ]] && echo "${VERSION_CODENAME:-}")" || return 0
  [[ -n "$codename" ]] || return 0
  apt-get indextargets --format '$(RELEASE) $(REPO_URI)' 'Created-By: Packages' 2>/dev/null |
    awk -v suite="$codename" '$1 == suite { sub("/$", "", $2); print $2; exit }'
}

# Prints the deb822 sources of Debian SUITE ($1) from the mirror, with Types $2 ("deb", "deb-src"
# or "deb deb-src"): the release and its updates, and its security archive beside the mirror.
debian_sources() {
  local suite="$1" types="$2" mirror
  mirror="$(debian_mirror)"
  [[ -n "$mirror" ]] || return 0
  printf 'Types: %s\nURIs: %s\nSuites: %s\nComponents: main\nSigned-By: %s\n\n' \
    "$types" "$mirror" "$suite $suite-updates" /usr/share/keyrings/debian-archive-keyring.gpg \
    "$types" "$mirror-security" "$suite-security" /usr/share/keyrings/debian-archive-keyring.gpg
}

# This machine's own release.
debian_host_suite() {
  (. /etc/os-release && echo "${VERSION_CODENAME:-}")
}

# Whether there is a Debian mirror (the stages that need one skip otherwise).
private_apt_available() {
  [[ -n "$(debian_mirror)" ]]
}

# Sets up a private APT configuration in folder $1 for architecture $2 with source types $3
# ("deb", "deb-src" or "deb deb-src") and reads its package lists.
private_apt_init() {
  local dir="$1" arch="$2" types="$3"
  mkdir -p "$dir/sources.list.d" "$dir/preferences.d" "$dir/state/lists/partial" \
    "$dir/cache/archives/partial"
  : >"$dir/state/status"
  debian_sources "$(debian_host_suite)" "$types" >"$dir/sources.list.d/debian.sources"
  [[ -s "$dir/sources.list.d/debian.sources" ]] || {
    echo "private-apt: no Debian mirror (this machine's APT sources are not Debian's)" >&2
    return 1
  }
  {
    echo "APT::Architecture \"$arch\";"
    echo "APT::Architectures { \"$arch\"; };"
    echo "Dir::State \"$dir/state\";"
    echo "Dir::State::status \"$dir/state/status\";"
    echo "Dir::Cache \"$dir/cache\";"
    echo "Dir::Etc::SourceList \"/dev/null\";"
    echo "Dir::Etc::SourceParts \"$dir/sources.list.d\";"
    echo "Dir::Etc::Preferences \"/dev/null\";"
    echo "Dir::Etc::PreferencesParts \"$dir/preferences.d\";"
    echo "APT::Get::List-Cleanup \"false\";"
    echo "Acquire::Languages \"none\";"
    # Root would hand downloads to the _apt user, who cannot write to a private folder.
    [[ "$(id -u)" == 0 ]] && echo "APT::Sandbox::User \"root\";"
  } >"$dir/apt.conf"
  private_apt "$dir" apt-get update -qq
}

# Runs a command (apt-get, apt-cache, ...) under the private configuration in folder $1.
private_apt() {
  local dir="$1"
  shift
  APT_CONFIG="$dir/apt.conf" "$@"
}

# Sets private_apt_dir to the cache's private APT configuration for this machine's architecture
# and source types $1 ("deb" or "deb-src"), read again when half a day old. One per set of
# sources, as a Debian 12 and a Debian 13 machine (or CI's two trees) may share the cache; made
# afresh where it names another folder (the cache bound into CI's tree at another path). Its
# lock is held on descriptor private_apt_lock until the caller closes it.
private_apt_cached() {
  local types="$1" lists=Packages
  [[ "$types" == deb-src ]] && lists=Sources
  private_apt_dir="$(cache_dir)/apt-$types-$(debian_sources "$(debian_host_suite)" "$types" | sha256sum | cut -c1-12)"
  mkdir -p "$(cache_dir)"
  exec {private_apt_lock}>"$private_apt_dir.lock"
  flock "$private_apt_lock"
  if [[ ! -f "$private_apt_dir/apt.conf" ]] || ! grep -qF "\"$private_apt_dir/state\"" "$private_apt_dir/apt.conf" ||
    [[ -z "$(find "$private_apt_dir/state/lists" -maxdepth 1 -name "*$lists*" -mmin -720 2>/dev/null)" ]]; then
    private_apt_init "$private_apt_dir" "$(dpkg --print-architecture)" "$types" >&2
  fi
}
