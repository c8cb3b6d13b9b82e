#!/usr/bin/env bash
# Installs what is missing, builds the program (not the tests) and starts Zelvane.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
echo "run: checking the packages, then building the program" >&2
bash "$root/scripts/build.sh" zelvane app >&2
build="${ZELVANE_BUILD_DIR:-$root/build}"
echo "run: starting Zelvane" >&2
cd "$build"
exec ./zelvane "$@"
