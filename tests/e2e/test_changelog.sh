#!/usr/bin/env bash
# packaging/DebianChangelog.cmake, which turns CHANGELOG.md into the package's changelog, on small
# changelogs: Debian's parser reads the result, with the right versions, distributions and dates
# (weekdays included); lines stay under 80 columns; Markdown's marks go but the text, its ";"
# and brackets stay; an empty unreleased section makes no entry; a heading of another form is
# refused. No X server is needed.
source "$(dirname "$0")/lib.sh"

tmp=$(mktemp -d)
trap '[ -n "${E2E_KEEP:-}" ] || rm -rf "$tmp"' EXIT
convert() { # convert <CHANGELOG.md>: writes $tmp/out, status in $status, messages in $tmp/log
    status=0
    SOURCE_DATE_EPOCH=${EPOCH:-1767225600} cmake -DINPUT="$1" -DOUTPUT="$tmp/out" -DPACKAGE=zovudaz \
        -DVERSION=2.0.0 "-DMAINTAINER=Ravi <ravi@example.org>" \
        -P "$ZOVUDAZ_SOURCE_DIR/packaging/DebianChangelog.cmake" >"$tmp/log" 2>&1 || status=$?
}
parsed() { # the field of every entry, newest first, on one line
    dpkg-parsechangelog -l "$tmp/out" --all --format rfc822 | sed -n "s/^$1: //p" | tr '\n' ' ' | sed 's/ $//'
}

cat >"$tmp/full.md" <<'MD'
# Changelog

An introduction that is not part of any entry.

## [Unreleased]

### Fixed
- A `chimes.wav` that is a named pipe; see [the notes](https://example.org/notes) [sic] for
  more, in a sentence long enough that it has to be wrapped at least once, and then once more
  so that the wrapping is seen: https://example.org/a/very/long/address/that/cannot/be/broken/anywhere

## [1.2.0] - 2024-02-29

A paragraph about this release.

### Added
- One thing.

## [1.1.0] - 2000-01-01

### Added
- The first thing.

[1.1.0]: https://example.org/1.1.0
MD
EPOCH=1767225600 convert "$tmp/full.md" # 2026-01-01 00:00:00 UTC, a Thursday
check "a changelog with three sections is converted" test "$status" -eq 0
check "Debian's parser reads three entries, newest first" \
    test "$(parsed Version)" = "2.0.0+unreleased 1.2.0 1.1.0"
check "the unreleased entry is for UNRELEASED, the others for unstable" \
    test "$(parsed Distribution)" = "UNRELEASED unstable unstable"
dates=$(dpkg-parsechangelog -l "$tmp/out" --all --format rfc822 | sed -n 's/^Date: //p')
for expected in "Thu, 01 Jan 2026 00:00:00 +0000" "Thu, 29 Feb 2024 12:00:00 +0000" \
    "Sat, 01 Jan 2000 12:00:00 +0000"; do
    check "dated $expected" grep -qxF "$expected" <<<"$dates"
done
check "every line but an unbreakable address is under 80 columns" \
    test -z "$(awk 'length >= 80 && !/https:/' "$tmp/out")"
check "the long item is wrapped, its lines indented under it" \
    test "$(grep -c '^      [^ ]' "$tmp/out")" -ge 2
check "the item keeps its text, ';' and brackets, without Markdown's marks" \
    grep -q '^    - A chimes.wav that is a named pipe; see the notes \[sic\] for more' "$tmp/out"
check "the headings become items" sh -c "grep -qx '  \* Fixed:' '$tmp/out' && grep -qx '  \* Added:' '$tmp/out'"
check "the paragraph becomes an item" grep -qx '  \* A paragraph about this release.' "$tmp/out"
check "the introduction and the link definitions are left out" \
    sh -c "! grep -q 'introduction\|\[1.1.0\]:' '$tmp/out'"
check "each entry ends with the maintainer's line" \
    test "$(grep -c '^ -- Ravi <ravi@example.org>  ' "$tmp/out")" -eq 3
cp "$tmp/out" "$tmp/first"
EPOCH=1767225600 convert "$tmp/full.md"
check "the same sources give the same file" cmp "$tmp/first" "$tmp/out"

# Right after a release the unreleased section is empty: no entry for it.
printf '# Changelog\n\n## [Unreleased]\n\n## [1.1.0] - 2026-12-22\n\n### Added\n- A thing.\n' >"$tmp/empty.md"
convert "$tmp/empty.md"
check "an empty unreleased section makes no entry" test "$status" -eq 0 -a "$(parsed Version)" = 1.1.0

# Headings of another form are refused, with a message that names the line.
table=(
    "## 1.1.0 - 2026-12-22|no brackets"
    "## [1.1.0] - 22/12/2026|another date form"
    "## [1.1.0]|no date"
)
for row in "${table[@]}"; do
    IFS='|' read -r heading what <<<"$row"
    printf '# Changelog\n\n%s\n\n- A thing.\n' "$heading" >"$tmp/bad.md"
    convert "$tmp/bad.md"
    check "a heading with $what is refused" test "$status" -ne 0
    check "the message names the heading ($what)" grep -qF "$heading" "$tmp/log"
done
printf '# Changelog\n\n## [1.1.0] - 2026-12-22\n\n## [1.0.0] - 2026-01-01\n- A thing.\n' >"$tmp/hollow.md"
convert "$tmp/hollow.md"
check "an empty release section is refused" test "$status" -ne 0

e2e_checks_done "changelog conversion checks passed"
