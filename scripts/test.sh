#!/usr/bin/env bash
# Installs what is missing, builds and runs every test suite inside a private
# network namespace: the test LAN 192.168.77.0/24 lives on its loopback
# ("this computer" is 192.168.77.1), broadcast and multicast stay inside, and
# there is no route anywhere else.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/build.sh"
build="${ZELVANE_BUILD_DIR:-$root/build}"
jobs="${ZELVANE_TEST_JOBS:-$(( $(nproc) * 2 ))}"
export QT_QPA_PLATFORM=offscreen
cd "$build"
exec unshare -rn sh -c '
  set -e
  ip link set lo up
  ip link set lo multicast on
  ip addr add 192.168.77.1/24 dev lo
  ip route add broadcast 255.255.255.255 dev lo table local
  ip route add 224.0.0.0/4 dev lo
  exec ctest --output-on-failure --no-tests=error -j "$0" "$@"
' "$jobs" "$@"
