#!/usr/bin/env bash
# Configures and builds Zelvane into build/ (after installing what is missing).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/setup.sh"
build="${ZELVANE_BUILD_DIR:-$root/build}"
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${ZELVANE_BUILD_TYPE:-RelWithDebInfo}" >/dev/null
fi
# Qt's automoc can keep a stale "nothing to moc" result when headers arrive
# through a merge; start its cache afresh whenever the set of headers changes.
headers="$(cd "$root" && find app engine runner tests -name '*.h' 2>/dev/null | sort | sha256sum | cut -c1-64)"
if [ "$(cat "$build/.zelvane-headers" 2>/dev/null)" != "$headers" ]; then
  find "$build" -maxdepth 3 -type d -name '*_autogen' -prune -exec rm -rf {} +
  find "$build" -name ParseCache.txt -path '*_autogen.dir/*' -delete
  echo "$headers" > "$build/.zelvane-headers"
fi
cmake --build "$build" -j "${ZELVANE_BUILD_JOBS:-$(nproc)}"
