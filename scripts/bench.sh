#!/usr/bin/env bash
# Runs the benchmarks (bench/) inside a private network namespace, as
# bench/README.md describes. `--ci` runs each one briefly, so that a figure
# that went over its goal shows as "MISSED" in the CI output; a benchmark
# never fails the run by its figures (only a benchmark that cannot start is
# reported). Other arguments name the benchmarks to run (default: all built).
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${ZELVANE_BUILD_DIR:-$root/build}"
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
ci=0
names=()
for argument in "$@"; do
  case "$argument" in
    --ci) ci=1 ;;
    *) names+=("$argument") ;;
  esac
done
if [ ${#names[@]} -eq 0 ]; then
  names=(startup idle_main_screen pipeline live_sync effect json disco disco_audio journal_screen sync lan hybrid pimp_drag disco_page wake)
fi
for name in "${names[@]}"; do
  binary="$build/bench/bench_$name"
  if [ ! -x "$binary" ]; then
    echo "bench: bench_$name is not built; skipped"
    continue
  fi
  options=()
  if [ "$ci" = 1 ]; then
    case "$name" in
      startup|idle_main_screen|pipeline|journal_screen|sync|pimp_drag|disco_page) options=(--ci) ;;
      effect|hybrid|disco) options=(5) ;;
      disco_audio) options=(10) ;;
    esac
  fi
  echo "bench: bench_$name ${options[*]:-}"
  (cd "$build" && unshare -rn sh -c '
    ip link set lo up
    ip addr add 192.168.77.1/24 dev lo
    exec "$@"
  ' sh "$binary" "${options[@]}") || echo "bench: bench_$name ended with status $?"
done
exit 0
