#!/usr/bin/env bash
# Configures and builds Zelvane with clang 16 into build/ (after installing
# what is missing). Arguments are build targets (default: everything).
# ZELVANE_BUILD_DIR picks another folder and ZELVANE_CMAKE_ARGS adds options
# at configure time (the sanitizer run of scripts/test.sh uses both).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/setup.sh"
build="${ZELVANE_BUILD_DIR:-$root/build}"
compiler="$(command -v clang++-16)"
launcher=()
if command -v ccache >/dev/null 2>&1; then
  # Optional: a compiler cache shared by every checkout under the same parent.
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$root}" CCACHE_NOHASHDIR=1
fi
# A folder configured with another compiler (or other options) is configured afresh.
wanted="$compiler ${ZELVANE_BUILD_TYPE:-RelWithDebInfo} ${ZELVANE_CMAKE_ARGS:-}"
if [ ! -f "$build/build.ninja" ] || [ "$(cat "$build/.zelvane-configured" 2>/dev/null)" != "$wanted" ]; then
  rm -rf "$build"
  # shellcheck disable=SC2086
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER="$compiler" "${launcher[@]}" \
        -DCMAKE_BUILD_TYPE="${ZELVANE_BUILD_TYPE:-RelWithDebInfo}" ${ZELVANE_CMAKE_ARGS:-} >/dev/null
  echo "$wanted" > "$build/.zelvane-configured"
fi
# Qt's automoc can keep a stale "nothing to moc" result when headers arrive
# through a merge; start its cache afresh whenever the set of headers changes.
headers="$(cd "$root" && { find app engine runner tests fuzz -name '*.h' 2>/dev/null || true; } | sort | sha256sum | cut -c1-64)"
if [ "$(cat "$build/.zelvane-headers" 2>/dev/null)" != "$headers" ]; then
  find "$build" -maxdepth 3 -type d -name '*_autogen' -prune -exec rm -rf {} +
  find "$build" -name ParseCache.txt -path '*_autogen.dir/*' -delete
  echo "$headers" > "$build/.zelvane-headers"
fi
targets=()
for target in "$@"; do targets+=(--target "$target"); done
cmake --build "$build" -j "${ZELVANE_BUILD_JOBS:-$(nproc)}" "${targets[@]}"
