#!/usr/bin/env bash
# Builds the libFuzzer targets into build-fuzz/ (clang 16, ASan + UBSan) and
# runs one target, or each in turn, for the given time (default 60 s each):
#   bash scripts/fuzz.sh [target] [seconds]
# Targets are the names of fuzz/<name>_fuzz.cpp (codec, dns_message, ...).
# Each target's corpus lives in build-fuzz/corpus/<name>/, seeded from
# fuzz/seeds/<name>/. Crashes, time-outs and memory blow-ups are copied into
# fuzz/regressions/<name>/, from where the normal test suite runs them
# (tests/fuzz_regressions); move one to fuzz/regressions/<name>/pending/
# while its fault is not fixed.
# Dictionaries of tokens are in fuzz/dictionaries/ (json.dict for the JSON
# targets). ZELVANE_FUZZ_ARGS adds libFuzzer options (e.g. "-jobs=2 -workers=2").
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-fuzz"
target="${1:-all}"
seconds="${2:-60}"

mapfile -t all < <(cd "$root/fuzz" && ls ./*_fuzz.cpp | sed 's|^\./||; s|_fuzz\.cpp$||')
if [ "$target" = all ]; then
  targets=("${all[@]}")
else
  if [ ! -f "$root/fuzz/${target}_fuzz.cpp" ]; then
    echo "fuzz: unknown target '$target' (one of: ${all[*]})" >&2
    exit 2
  fi
  targets=("$target")
fi

build_targets=()
for name in "${targets[@]}"; do build_targets+=("fuzz_$name"); done
ZELVANE_BUILD_DIR="$build" \
  ZELVANE_CMAKE_ARGS="-DZELVANE_FUZZ=ON -DZELVANE_BUILD_SCREENS=OFF -DZELVANE_BUILD_BENCH=OFF" \
  bash "$root/scripts/build.sh" "${build_targets[@]}"

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:symbolize=1}"
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$root/tests/sanitizer/lsan.supp:print_suppressions=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export QT_QPA_PLATFORM=offscreen

status=0
for name in "${targets[@]}"; do
  corpus="$build/corpus/$name"
  artifacts="$build/artifacts/$name"
  mkdir -p "$corpus" "$artifacts"
  seeds=()
  [ -d "$root/fuzz/seeds/$name" ] && seeds+=("$root/fuzz/seeds/$name")
  dict=()
  case "$name" in
    bridge_json|live_snapshot|published_texts|preference_store) dict+=("-dict=$root/fuzz/dictionaries/json.dict") ;;
    *) [ -f "$root/fuzz/dictionaries/$name.dict" ] && dict+=("-dict=$root/fuzz/dictionaries/$name.dict") ;;
  esac
  echo "fuzz: $name for ${seconds}s" >&2
  set +e
  # shellcheck disable=SC2086
  "$build/fuzz/fuzz_$name" "$corpus" "${seeds[@]}" "${dict[@]}" \
      -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
      -artifact_prefix="$artifacts/" -print_final_stats=1 ${ZELVANE_FUZZ_ARGS:-}
  rc=$?
  set -e
  found=0
  for artifact in "$artifacts"/crash-* "$artifacts"/timeout-* "$artifacts"/oom-* "$artifacts"/leak-* "$artifacts"/slow-unit-*; do
    [ -f "$artifact" ] || continue
    mkdir -p "$root/fuzz/regressions/$name"
    cp "$artifact" "$root/fuzz/regressions/$name/"
    echo "fuzz: $name: kept $(basename "$artifact") in fuzz/regressions/$name/" >&2
    rm -f "$artifact"
    found=1
  done
  if [ "$rc" -ne 0 ] || [ "$found" -ne 0 ]; then
    echo "fuzz: $name found a problem (exit $rc)" >&2
    status=1
  fi
done
exit "$status"
