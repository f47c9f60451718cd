#!/usr/bin/env bash
# Stage (a fixture of the Wine stages): the program, its tests, the zip and both installers for
# Windows in build-win/, on the windows-qt stage's Qt (scripts/build-windows.sh), writing nothing
# of the host's.
set -euo pipefail
root="${GLOKSON_SOURCE_DIR:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}"
# shellcheck source=../lib/private-apt.sh
source "$root/scripts/lib/private-apt.sh"
# shellcheck source=../lib/wine.sh
source "$root/scripts/lib/wine.sh"
private_apt_available ||
  skip "Qt for Windows is built from Debian's source packages, and this machine's APT sources are not Debian's"
make_work
host_state "${windows_host_paths[@]}" >"$work/host-before"
"$root/scripts/build-windows.sh"
windows_stage_host_unchanged
