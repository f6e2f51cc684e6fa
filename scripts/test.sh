#!/usr/bin/env bash
# Builds and runs every test: formatting, the dev suites (engine, windows, end to end),
# the same suites under AddressSanitizer + UBSan, the fuzzers, and the packaging checks.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

scripts/install-deps.sh test

jobs=$(nproc)
# Under CI every warning fails the build (the fuzzers' and the package's builds too); a user with
# another compiler only sees them, unless ZOVUDAZ_WERROR=ON is set.
export ZOVUDAZ_WERROR=${ZOVUDAZ_WERROR:-OFF}

echo "== formatting"
mapfile -t sources < <(git ls-files -- '*.cpp' '*.h' 2>/dev/null || find src tests tools bench -name '*.cpp' -o -name '*.h')
if [ ${#sources[@]} -gt 0 ]; then
  clang-format --dry-run --Werror "${sources[@]}"
fi

echo "== no two units that include each other"
# A unit is X.h with its X.cpp; unit A needs unit B when A.h or A.cpp includes "B.h". The windows
# may reach one another (through Form1 .. Form4); nothing else in src/ may need what needs it.
python3 - src <<'PY'
import pathlib, re, sys
units, needs = {}, {}
for path in pathlib.Path(sys.argv[1]).rglob("*"):
    if path.suffix in (".h", ".cpp"):
        units.setdefault(path.stem, set()).add(path.parent.name)
        for name in re.findall(r'^\s*#\s*include\s+"([^"]+)\.h"', path.read_text(), re.M):
            if pathlib.Path(name).name != path.stem:
                needs.setdefault(path.stem, set()).add(pathlib.Path(name).name)
pairs = sorted((a, b) for a in needs for b in needs[a]
               if a < b and a in needs.get(b, ()) and units.get(a, {"?"}) | units.get(b, {"?"}) != {"forms"})
for a, b in pairs:
    print(f"{a} and {b} include each other", file=sys.stderr)
sys.exit(1 if pairs else 0)
PY

echo "== locales for the time-format tests"
# Generated into a private folder, so no root is needed and the system is left alone.
export ZOVUDAZ_TEST_LOCPATH="$root/build/locales"
mkdir -p "$ZOVUDAZ_TEST_LOCPATH"
# French, German and US English; two that put the marker first (one with "." between the
# numbers); and a single-byte one whose markers are not ASCII, 12-hour, from the tests' own source.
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

echo "== dev preset"
cmake --preset dev -DZOVUDAZ_WERROR="$ZOVUDAZ_WERROR" >/dev/null
cmake --build --preset dev -j "$jobs"
ctest --preset dev -j "$jobs"

echo "== asan preset (AddressSanitizer + UBSan)"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:halt_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0"
cmake --preset asan -DZOVUDAZ_WERROR="$ZOVUDAZ_WERROR" >/dev/null
cmake --build --preset asan -j "$jobs"
ctest --preset asan -j "$jobs"

echo "== fuzzers"
scripts/fuzz.sh 30

echo "== packaging (release build, installation, validators, Debian package)"
scripts/check-packaging.sh

echo "all test stages passed"
