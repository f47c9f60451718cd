# shellcheck shell=bash
# Catches what programs write or try to write of the host's: they run in a mount namespace of
# their own in which the host's home and /var/cache are overlays, so each write lands in a
# scratch folder instead of the host, and is read there afterwards. Other programs on the machine
# do not see the overlays, so they cannot disturb the check; and a write cannot hide by being
# refused (as on a read-only bind, whose refusal fontconfig ignores), since none is. Needs root;
# without it the stages fall back to host_state listings.
#
#   host_writes_exec RECORD [KEEP...] -- COMMAND...
#       Replaces the calling process (so call it in a subshell, or in the background) with
#       COMMAND so guarded, its writes kept in folder RECORD. The KEEP folders (the clone, the
#       cache, the script's own folder) stay the real ones. Several runs may share one RECORD;
#       RECORD/runs gets a line for each, once its overlays are in place.
#   host_writes_found RECORD
#       Prints each host path the runs under RECORD wrote, created or removed, once, sorted;
#       fails when there is none.
[[ -n "${glokson_host_writes_loaded:-}" ]] && return 0
glokson_host_writes_loaded=1
# shellcheck source=common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

# The folders guarded, the home being the one the script started with.
host_writes_guarded=("$glokson_host_home" /var/cache)

# Run by unshare in the new mount namespace: one overlay per guarded folder, then the command in
# this same process, so its process id is the one the caller started.
# shellcheck disable=SC2016 # expanded by the inner shell
host_writes_inner='
set -euo pipefail
record="$(realpath "$1")"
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
  # The kernel refuses an upper layer inside its lower one.
  if [[ "$record/" == "$dir"/* ]]; then
    echo "host-writes: the record $record is inside the guarded $dir" >&2
    exit 1
  fi
  # A layer per folder and run, so that one record can take several runs.
  layer="$(mktemp -d "$record/layer.XXXXXX")"
  mkdir "$layer/upper" "$layer/work" "$layer/keep"
  moves=()
  # A kept folder inside (with what is mounted in it) is bound aside, then moved back over the
  # overlay, which would hide it.
  for keep in "${keeps[@]}"; do
    [[ -d "$keep" && "$keep/" == "$dir"/* ]] || continue
    mkdir "$layer/keep/${#moves[@]}"
    mount --rbind "$keep" "$layer/keep/${#moves[@]}"
    moves+=("$keep")
  done
  mount -t overlay overlay -o "lowerdir=$dir,upperdir=$layer/upper,workdir=$layer/work" "$dir"
  for j in "${!moves[@]}"; do mount --move "$layer/keep/$j" "${moves[j]}"; done
  echo "$dir" >"$layer/path"
done
echo "$$ ${guarded[*]}" >>"$record/runs"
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
  local record="$1" layer dir path rel written=()
  for layer in "$record"/layer.*/; do
    layer="${layer%/}"
    [[ -f "$layer/path" ]] || continue
    dir="$(<"$layer/path")"
    while IFS= read -r -d '' path; do
      rel="${path#"$layer/upper/"}"
      # A host folder copied up only to hold a write below is shown by that write; one with
      # nothing below had its own settings changed, or was emptied and made anew.
      if [[ -d "$path" && ! -L "$path" && -d "$dir/$rel" &&
        -n "$(find "$path" -mindepth 1 -print -quit)" ]]; then
        continue
      fi
      # The overlay marks a removal with a character device 0:0.
      if [[ -c "$path" && "$(stat -c %t:%T "$path")" == 0:0 ]]; then
        written+=("$dir/$rel (removed)")
      else
        written+=("$dir/$rel")
      fi
    done < <(find "$layer/upper" -mindepth 1 -print0)
  done
  ((${#written[@]})) || return 1
  # Once each, however many runs wrote it.
  printf '%s\n' "${written[@]}" | LC_ALL=C sort -u
}
