#!/usr/bin/env bash
# Stage (a fixture of the arm64 stage): the private ARM64 sysroot, made once and kept in the cache.
set -euo pipefail
root="${GLOKSON_SOURCE_DIR:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}"
# shellcheck source=../lib/private-apt.sh
source "$root/scripts/lib/private-apt.sh"
private_apt_available ||
  skip "this machine's APT sources are not Debian's, so there are no arm64 packages for the sysroot"
"$root/scripts/build-arm64.sh" --deps-only
