#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer + UBSan) and runs each one for about
# the given number of seconds, starting from the seeds in tests/fuzz/seeds. Fails on any crash,
# sanitizer report, leak or broken property, and keeps the input that caused it.
# Usage: scripts/fuzz.sh [seconds]          (default 30)
# ZOVUDAZ_FUZZ_BUILD_DIR chooses the build folder (default build/fuzz).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

seconds=${1:-30}
build=${ZOVUDAZ_FUZZ_BUILD_DIR:-$root/build/fuzz}
targets=(parse_whole_number load_settings time_format)

if ! command -v clang++ >/dev/null 2>&1; then
  echo "note: clang++ is not installed, so the fuzzers are not built or run (scripts/install-deps.sh test installs clang)"
  exit 0
fi

jobs=$(nproc)
if [ "$jobs" -gt 8 ]; then
  jobs=8
fi
cmake --preset fuzz -B "$build" >/dev/null
cmake --build "$build" -j "$jobs" >/dev/null

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:halt_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

mkdir -p "$build/artifacts"
for target in "${targets[@]}"; do
  corpus="$build/corpus/$target"
  log="$build/$target.log"
  mkdir -p "$corpus"
  if ! "$build/tests/fuzz/fuzz_$target" \
      -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=4096 \
      -print_final_stats=1 -artifact_prefix="$build/artifacts/$target-" \
      "$corpus" "$root/tests/fuzz/seeds/$target" >"$log" 2>&1; then
    tail -n 60 "$log"
    echo "fuzz_$target FAILED; the input that shows it is in $build/artifacts/ (full log: $log)" >&2
    exit 1
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  coverage=$(grep -o 'cov: [0-9]*' "$log" | tail -n 1 || true)
  echo "fuzz_$target: ${runs:-?} inputs in ${seconds} s, ${coverage:-cov: ?} edges, corpus $(find "$corpus" -type f | wc -l) inputs, no failure"
done
