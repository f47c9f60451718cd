# shellcheck shell=bash
# A private APT configuration made from this machine's own Debian sources, for fetching source
# packages or another architecture's packages without touching the host's APT state.

# Prints the host's Debian archive stanzas (deb822) with their Types set to $1 ("deb" or
# "deb-src"). Only stanzas for this release's own suites are kept, so third-party
# repositories never get in. Prints nothing on a machine that is not Debian.
private_apt_debian_stanzas() {
  python3 - "$1" <<'PY'
import glob, re, shlex, sys

types = sys.argv[1]
release = {}
try:
    with open("/etc/os-release", encoding="utf-8") as f:
        for line in f:
            key, _, value = line.strip().partition("=")
            release[key] = value.strip('"')
except OSError:
    pass
codename = release.get("VERSION_CODENAME", "")
if release.get("ID") != "debian" or not codename:
    sys.exit(0)
own_suite = re.compile(r"^%s(-updates|-security|-backports)?$" % re.escape(codename))

stanzas = []  # (uris, suites, components, signed_by)
for path in sorted(glob.glob("/etc/apt/sources.list.d/*.sources")):
    with open(path, encoding="utf-8") as f:
        text = f.read()
    for block in re.split(r"\n\s*\n", text):
        fields, key = {}, None
        for line in block.splitlines():
            if line.startswith("#") or not line.strip():
                continue
            if line[0] in " \t" and key:
                fields[key] += " " + line.strip()
                continue
            key, _, value = line.partition(":")
            key = key.strip().lower()
            fields[key] = value.strip()
        if not fields.get("uris") or fields.get("enabled", "yes").lower() == "no":
            continue
        if "deb" not in fields.get("types", "").split():
            continue
        stanzas.append((fields["uris"].split(), fields.get("suites", "").split(),
                        fields.get("components", "").split(), fields.get("signed-by", "")))
for path in ["/etc/apt/sources.list"] + sorted(glob.glob("/etc/apt/sources.list.d/*.list")):
    try:
        with open(path, encoding="utf-8") as f:
            lines = f.readlines()
    except OSError:
        continue
    for line in lines:
        words = shlex.split(line.split("#", 1)[0])
        if not words or words[0] != "deb":
            continue
        words = words[1:]
        signed_by = ""
        if words and words[0].startswith("["):
            options = []
            while words:
                options.append(words.pop(0))
                if options[-1].endswith("]"):
                    break
            for option in " ".join(options).strip("[]").split():
                if option.startswith("signed-by="):
                    signed_by = option.split("=", 1)[1]
        if len(words) >= 2:
            stanzas.append(([words[0]], [words[1]], words[2:], signed_by))

for uris, suites, components, signed_by in stanzas:
    suites = [s for s in suites if own_suite.match(s)]
    if not suites:
        continue
    print("Types: " + types)
    print("URIs: " + " ".join(uris))
    print("Suites: " + " ".join(suites))
    print("Components: " + " ".join(components))
    if signed_by:
        print("Signed-By: " + signed_by)
    print()
PY
}

# Whether this machine's APT sources are Debian's own (the stages that need them skip otherwise).
private_apt_available() {
  [[ -n "$(private_apt_debian_stanzas deb)" ]]
}

# Sets up a private APT configuration in folder $1 for architecture $2 with source types $3
# ("deb", "deb-src" or "deb deb-src") and reads its package lists.
private_apt_init() {
  local dir="$1" arch="$2" types="$3" type
  mkdir -p "$dir/sources.list.d" "$dir/preferences.d" "$dir/state/lists/partial" \
    "$dir/cache/archives/partial"
  : >"$dir/state/status"
  : >"$dir/sources.list.d/debian.sources"
  for type in $types; do
    private_apt_debian_stanzas "$type" >>"$dir/sources.list.d/debian.sources"
  done
  [[ -s "$dir/sources.list.d/debian.sources" ]] || {
    echo "private-apt: this machine's APT sources are not Debian's" >&2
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
