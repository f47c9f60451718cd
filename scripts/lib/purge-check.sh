#!/usr/bin/env bash
# Checks that a purged package left nothing: dpkg no longer knows it, and none of the paths it
# listed while installed is still there. Runs on the host and inside Debian trees alike.
# Usage: purge-check.sh PACKAGE FILE-LIST (dpkg -L's output, saved while it was installed)
set -euo pipefail
name="$1" list="$2"
status="$(dpkg-query -W -f='${db:Status-Status}' "$name" 2>/dev/null || true)"
if [[ -n "$status" && "$status" != not-installed ]]; then
  echo "dpkg still knows $name: $status" >&2
  exit 1
fi
left=()
while IFS= read -r path; do
  [[ -e "$path" || -L "$path" ]] || continue
  # A directory that other packages share, or that holds their files, may stay.
  if [[ -d "$path" && ! -L "$path" ]]; then
    dpkg -S "$path" >/dev/null 2>&1 && continue
    [[ -n "$(ls -A "$path")" ]] && continue
  fi
  left+=("$path")
done <"$list"
if ((${#left[@]})); then
  echo "left behind after purge: ${left[*]}" >&2
  exit 1
fi
echo "purged; none of its $(wc -l <"$list") paths is left"
