# shellcheck shell=bash
# Catches what programs would write of the host's: they run in a mount namespace of their own in
# which the host's home and /var/cache are overlays, so each write they make or attempt there
# lands in a scratch folder instead, which is read afterwards. Other programs on the machine do
# not see the overlays, so they cannot disturb the check; a refused write (as on a read-only
# bind, which fontconfig ignores) cannot hide one either. Needs root; callers fall back to
# comparing listings elsewhere.
#
#   host_writes_exec RECORD [KEEP...] -- COMMAND...
#       Replaces the calling process with COMMAND so guarded; writes go to folder RECORD. The
#       KEEP folders (the clone, the cache, the script's own folder) stay the real ones. Several
#       runs may share one RECORD.
#   host_writes_found RECORD
#       Prints each host path written under RECORD's overlays; fails when there is none.

# The folders guarded, the home being the one the script started with.
host_writes_guarded=("$HOME" /var/cache)

# shellcheck disable=SC2016 # expanded by the inner shell
host_writes_inner='
set -euo pipefail
record="$1"
shift
keeps=()
while [[ "$1" != -- ]]; do keeps+=("$(realpath -m "$1")"); shift; done
shift
guarded=()
while [[ "$1" != -- ]]; do guarded+=("$1"); shift; done
shift
for dir in "${guarded[@]}"; do
  [[ -d "$dir" ]] || continue
  dir="$(realpath "$dir")"
  # A layer per folder and run, so one record can take several runs.
  layer="$(mktemp -d "$record/layer.XXXXXX")"
  mkdir "$layer/upper" "$layer/work" "$layer/keep"
  moves=()
  # A kept folder inside is bound aside, then moved back over the overlay.
  for keep in "${keeps[@]}"; do
    [[ -d "$keep" && "$keep/" == "$dir"/* ]] || continue
    mkdir "$layer/keep/${#moves[@]}"
    mount --bind "$keep" "$layer/keep/${#moves[@]}"
    moves+=("$keep")
  done
  mount -t overlay overlay -o "lowerdir=$dir,upperdir=$layer/upper,workdir=$layer/work" "$dir"
  for j in "${!moves[@]}"; do mount --move "$layer/keep/$j" "${moves[j]}"; done
  echo "$dir" >"$layer/path"
done
exec "$@"
'

host_writes_exec() {
  local record="$1"
  shift
  local keeps=()
  while [[ "$1" != -- ]]; do
    keeps+=("$1")
    shift
  done
  shift
  mkdir -p "$record"
  exec unshare --mount --propagation private -- bash -c "$host_writes_inner" host-writes \
    "$record" "${keeps[@]}" -- "${host_writes_guarded[@]}" -- "$@"
}

host_writes_found() {
  local record="$1" layer dir found=1 path
  for layer in "$record"/*/; do
    layer="${layer%/}"
    [[ -f "$layer/path" ]] || continue
    dir="$(cat "$layer/path")"
    while IFS= read -r path; do
      echo "$dir/${path#"$layer/upper/"}"
      found=0
    done < <(find "$layer/upper" -mindepth 1 | LC_ALL=C sort)
  done
  return "$found"
}
