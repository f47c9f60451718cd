#!/usr/bin/env bash
# Checks the tree's habits: every C++ file as .clang-format lays it out, every shell script clean
# under shellcheck, every Python file clean under pyflakes. The file lists come from git, so new
# files are checked without being named here.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
failed=0

# Committed and new files alike, without the ignored ones (the build folders); a file deleted but
# not yet committed is skipped. CI may check the tree out as another user than the one running
# this, which git refuses unless told the folder is safe.
list_files() {
  if git -c safe.directory="$root" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git -c safe.directory="$root" ls-files -z --cached --others --exclude-standard
  else
    # A copy of the tree without git's records: everything but what .gitignore names.
    echo "lint: $root is no git checkout; checking every file outside the build folders" >&2
    find . \( -path ./.git -o -path './build*' -o -path ./out \) -prune -o -type f -printf '%P\0'
  fi
}
files=()
while IFS= read -r -d '' file; do
  [[ -f "$file" ]] && files+=("$file")
done < <(list_files)
((${#files[@]} > 0)) || {
  echo "lint: no files found in $root" >&2
  exit 1
}

cpp=()
shell=()
python=()
for file in "${files[@]}"; do
  case "${file##*/}" in
    *.cpp | *.h) cpp+=("$file") ;;
    *.sh) shell+=("$file") ;;
    *.py) python+=("$file") ;;
    ?*.*) ;;
    # A script without an extension is known by its first line.
    *) head -n1 "$file" | grep -Eq '^#!.*[/ ](ba|da)?sh\b' && shell+=("$file") ;;
  esac
done

echo "-- $(clang-format --version): ${#cpp[@]} C++ files"
unformatted=()
for file in "${cpp[@]}"; do
  clang-format --dry-run --Werror "$file" 2>/dev/null || unformatted+=("$file")
done
if ((${#unformatted[@]})); then
  failed=1
  for file in "${unformatted[@]}"; do
    clang-format "$file" | diff -u --label "$file" --label "$file (clang-format)" "$file" - |
      head -n 40 || true
  done
  echo "lint: not as .clang-format lays it out (clang-format -i fixes it): ${unformatted[*]}" >&2
fi

echo "-- shellcheck $(shellcheck --version | sed -n 's/^version: //p'): ${#shell[@]} shell scripts"
if ! shellcheck -x -S warning "${shell[@]}"; then
  failed=1
  echo "lint: shellcheck reports the findings above" >&2
fi

echo "-- pyflakes $(pyflakes3 --version | cut -d' ' -f1): ${#python[@]} Python files"
if ((${#python[@]})) && ! pyflakes3 "${python[@]}"; then
  failed=1
  echo "lint: pyflakes reports the findings above" >&2
fi

exit "$failed"
