#!/usr/bin/env bash
# Stage (a fixture of the others): makes this PC's Debian package in build-pkg/package, once for
# the stages that check it.
set -euo pipefail
root="${GLOKSON_SOURCE_DIR:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}"
# shellcheck source=../lib/common.sh
source "$root/scripts/lib/common.sh"
cd "$root"
cmake --workflow --preset package
