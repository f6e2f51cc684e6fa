#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer + UBSan) and runs each one for about
# the given number of seconds, starting from the seeds in tests/fuzz/seeds. Fails on any crash,
# sanitizer report, leak or broken property, and keeps the input that caused it. Fails too,
# saying why, when a fuzzer cannot be built or run; only on a developer's machine (CI unset)
# without clang does it skip them, with a note.
# Usage: scripts/fuzz.sh [seconds]          (default 30)
# ZOVUDAZ_FUZZ_BUILD_DIR chooses the build folder (default build/fuzz); ZOVUDAZ_WERROR=ON makes
# every compiler warning fail the build (scripts/test.sh sets it).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

seconds=${1:-30}
build=${ZOVUDAZ_FUZZ_BUILD_DIR:-$root/build/fuzz}
targets=(parse_whole_number load_settings settings_reader time_format wave_file)

# Under CI (CI=true) a fuzzer that is not built and run is a failure; on a developer's machine
# without clang the fuzzers are skipped with a note.
fail() {
  echo "fuzz.sh: $*" >&2
  exit 1
}

if ! command -v clang++ >/dev/null 2>&1; then
  if [ "${CI:-}" = true ]; then
    fail "clang++ is not installed, so the fuzzers cannot be built (scripts/install-deps.sh test installs clang)"
  fi
  echo "note: clang++ is not installed, so the fuzzers are not built or run (scripts/install-deps.sh test installs clang)"
  exit 0
fi

jobs=$(nproc)
if [ "$jobs" -gt 8 ]; then
  jobs=8
fi
mkdir -p "$build"
if ! cmake --preset fuzz -B "$build" -DZOVUDAZ_WERROR="${ZOVUDAZ_WERROR:-OFF}" \
    >"$build/configure.log" 2>&1; then
  tail -n 40 "$build/configure.log" >&2
  fail "the fuzzers' build could not be configured (full log: $build/configure.log)"
fi
if ! cmake --build "$build" -j "$jobs" >"$build/build.log" 2>&1; then
  tail -n 40 "$build/build.log" >&2
  fail "the fuzzers could not be built (full log: $build/build.log)"
fi
for target in "${targets[@]}"; do
  if [ ! -x "$build/tests/fuzz/fuzz_$target" ]; then
    fail "the build made no fuzz_$target in $build/tests/fuzz"
  fi
done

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
