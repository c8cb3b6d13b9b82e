#!/usr/bin/env bash
# Installs what is missing, builds and starts Zelvane.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/build.sh"
build="${ZELVANE_BUILD_DIR:-$root/build}"
cd "$build"
exec ./zelvane "$@"
