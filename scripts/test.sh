#!/usr/bin/env bash
# Installs what is missing, builds and runs every test suite inside a private
# network namespace: the test LAN 192.168.77.0/24 lives on its loopback
# ("this computer" is 192.168.77.1), broadcast and multicast stay inside, and
# there is no route anywhere else.
#
# The includes of app/ are checked against its layer table first
# (scripts/check_layers.sh).
#
# Then the widget-free core and its logic tests are built a second time with
# AddressSanitizer and UndefinedBehaviorSanitizer (build-sanitize/) and run
# again; any report fails the run. ZELVANE_SKIP_SANITIZE=1 leaves that out.
# Arguments go to ctest (both runs).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
jobs="${ZELVANE_TEST_JOBS:-$(( $(nproc) * 2 ))}"
export QT_QPA_PLATFORM=offscreen

run_in_test_network() {
  local dir="$1"; shift
  (cd "$dir" && unshare -rn sh -c '
    set -e
    ip link set lo up
    ip link set lo multicast on
    ip addr add 192.168.77.1/24 dev lo
    ip route add broadcast 255.255.255.255 dev lo table local
    ip route add 224.0.0.0/4 dev lo
    exec ctest --output-on-failure --no-tests=error -j "$0" "$@"
  ' "$jobs" "$@")
}

echo "test: checking the layers of app/" >&2
bash "$root/scripts/check_layers.sh"
echo "test: building" >&2
bash "$root/scripts/build.sh"
echo "test: running the suites" >&2
run_in_test_network "${ZELVANE_BUILD_DIR:-$root/build}" "$@"

if [ "${ZELVANE_SKIP_SANITIZE:-0}" != 1 ]; then
  sanitize_dir="${ZELVANE_SANITIZE_BUILD_DIR:-$root/build-sanitize}"
  echo "test: building the core and its logic tests with ASan and UBSan" >&2
  ZELVANE_BUILD_DIR="$sanitize_dir" ZELVANE_BUILD_TYPE=Debug \
    ZELVANE_CMAKE_ARGS="-DZELVANE_SANITIZE=ON -DZELVANE_BUILD_SCREENS=OFF -DZELVANE_BUILD_BENCH=OFF" \
    bash "$root/scripts/build.sh"
  # Leaks are reported too; what the suppressions file lists (flows still
  # waiting when the process ends) is not a leak. Suppressions name functions,
  # so the reports are symbolized.
  ASAN_SYMBOLIZER_PATH="$(command -v llvm-symbolizer-16)"
  export ASAN_SYMBOLIZER_PATH
  export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:halt_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1"
  export LSAN_OPTIONS="suppressions=$root/tests/sanitizer/lsan.supp:print_suppressions=0"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
  echo "test: running the logic tests under the sanitizers" >&2
  run_in_test_network "$sanitize_dir" "$@"
fi
