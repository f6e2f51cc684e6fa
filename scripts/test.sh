#!/usr/bin/env bash
# Builds and runs the tests, in stages:
#   deps      installs what the tests need (scripts/install-deps.sh test)
#   format    clang-format, with the formatter version the style is written for
#   includes  every include within the plan of layers and rooms (scripts/check-includes.py)
#   locales   the locales of the time-format tests, generated into build/locales
#   dev       the dev preset: engine, windows and end-to-end suites
#   asan      the same suites (but end to end) under AddressSanitizer + UBSan
#   fuzz      the fuzzers (scripts/fuzz.sh)
#   package   the release build, its installation and the Debian package (scripts/check-packaging.sh)
# Usage: scripts/test.sh [STAGE...]   (default: every stage, in this order)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

all_stages=(deps format includes locales dev asan fuzz package)
usage() {
  echo "usage: $0 [STAGE...]   stages: ${all_stages[*]} (default: all, in this order)" >&2
  exit 2
}
stages=("$@")
[ $# -gt 0 ] || stages=("${all_stages[@]}")
for stage in "${stages[@]}"; do
  [[ " ${all_stages[*]} " == *" $stage "* ]] || usage
done

jobs=$(nproc)
# Under CI every warning fails the build (the fuzzers' and the package's builds too); a user with
# another compiler only sees them, unless ZOVUDAZ_WERROR=ON is set.
export ZOVUDAZ_WERROR=${ZOVUDAZ_WERROR:-OFF}
# The time-format tests read their locales from here (the locales stage makes them).
export ZOVUDAZ_TEST_LOCPATH="$root/build/locales"

stage_deps() {
  scripts/install-deps.sh test
}

# The style is written for this major version of clang-format: other versions lay out a few
# constructs differently (clang-format 19 breaks "struct stat st {};"), so with another one the
# check is skipped, saying so, rather than failing on the formatter's version.
format_version=14

stage_format() {
  echo "== formatting"
  local formatter=clang-format-$format_version
  command -v "$formatter" >/dev/null || formatter=clang-format
  local version
  version=$("$formatter" --version 2>/dev/null | sed -n 's/.*version \([0-9][0-9]*\)\..*/\1/p')
  if [ "$version" != "$format_version" ]; then
    echo "SKIPPED: the formatting is checked with clang-format $format_version, and this machine has ${version:+clang-format }${version:-no clang-format}"
    return 0
  fi
  local sources
  mapfile -t sources < <(git ls-files -- '*.cpp' '*.h' 2>/dev/null || find src tests tools bench -name '*.cpp' -o -name '*.h')
  if [ ${#sources[@]} -gt 0 ]; then
    "$formatter" --dry-run --Werror "${sources[@]}"
  fi
  echo "clang-format $version: ${#sources[@]} files formatted"
}

stage_includes() {
  echo "== the includes within the plan of layers and rooms"
  python3 scripts/check-includes.py src
}

stage_locales() {
  echo "== locales for the time-format tests"
  # Generated into a private folder, so no root is needed and the system is left alone.
  mkdir -p "$ZOVUDAZ_TEST_LOCPATH"
  # French, German and US English; two that put the marker first (one with "." between the
  # numbers); and a single-byte one whose markers are not ASCII, 12-hour, from the tests' own source.
  local loc src out
  for loc in fr_FR.UTF-8 en_US.UTF-8 de_DE.UTF-8 zh_HK.UTF-8 te_IN.UTF-8 \
             tests/engine/locales/el_ZZ.ISO-8859-7; do
    src=${loc%%.*} out="$ZOVUDAZ_TEST_LOCPATH/${loc##*/}"
    if [ ! -f "$out/LC_TIME" ] || [ "$src" -nt "$out/LC_TIME" ]; then
      # localedef also fails on mere warnings: what counts is whether the files were written.
      localedef -i "$src" -f "${loc#*.}" "$out" >/dev/null 2>&1 || true
      [ -f "$out/LC_TIME" ] ||
        echo "note: could not generate $loc; the tests that need it will say so"
    fi
  done
}

stage_dev() {
  echo "== dev preset"
  cmake --preset dev -DZOVUDAZ_WERROR="$ZOVUDAZ_WERROR" >/dev/null
  cmake --build --preset dev -j "$jobs"
  ctest --preset dev -j "$jobs"
}

stage_asan() {
  echo "== asan preset (AddressSanitizer + UBSan)"
  export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:halt_on_error=1"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
  export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0"
  cmake --preset asan -DZOVUDAZ_WERROR="$ZOVUDAZ_WERROR" >/dev/null
  cmake --build --preset asan -j "$jobs"
  ctest --preset asan -j "$jobs"
}

stage_fuzz() {
  echo "== fuzzers"
  scripts/fuzz.sh 30
}

stage_package() {
  echo "== packaging (release build, installation, validators, Debian package)"
  scripts/check-packaging.sh
}

locales_made=no
for stage in "${stages[@]}"; do
  # The suites need the locales: without the locales stage before them, dev and asan make
  # those that are missing first.
  case "$stage" in
    locales) locales_made=yes ;;
    dev | asan) [ "$locales_made" = yes ] || { stage_locales; locales_made=yes; } ;;
  esac
  "stage_$stage"
done

if [ $# -eq 0 ]; then
  echo "all test stages passed"
else
  echo "test stages passed: ${stages[*]}"
fi
